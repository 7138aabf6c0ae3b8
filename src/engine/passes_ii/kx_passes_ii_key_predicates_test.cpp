#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/lookup/testing/kx_pass_harness.h"
#include "engine/passes_ii/kx_passes_ii_exact_promotion.h"
#include "engine/passes_ii/kx_passes_ii_incremental_reuse.h"
#include "engine/passes_ii/kx_passes_ii_key_predicates.h"
#include "engine/passes_ii/kx_passes_ii_list_filters.h"
#include "engine/passes_ii/kx_passes_ii_long_list_tests.h"
#include "engine/passes_ii/kx_passes_ii_ranked_path.h"
#include "engine/passes_ii/kx_passes_ii_safe_fragment.h"
#include "engine/passes_ii/kx_passes_ii_typo_prefix.h"

namespace kx {
namespace {

using testing::marked_slot;
using testing::slot_written;
using testing::stand_ins_that_answered;
using testing::TkxLookupFixture;
using testing::TkxStandInCase;

TEST(PassesIIStandIns, FindNothingAndLeaveTheListAsItCame) {
  const std::vector<TkxStandInCase> cases = {
      {"try_long_tail_partial_reuse",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) { return try_long_tail_partial_reuse(c, l); }},
      {"build_incremental_partial_reuse",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         return build_incremental_partial_reuse(c, l, false, 2);
       }},
      {"try_incremental_tail_reuse",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         TkxCandidate out = marked_slot();
         std::u16string path = u"#";
         return try_incremental_tail_reuse(c, 2, out, path) || slot_written(out) || path != u"#";
       }},
      {"get_safe_initial_fragment_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         TkxCandidate out = marked_slot();
         return get_safe_initial_fragment_candidate(c, out) || slot_written(out);
       }},
      {"build_typo_prefix_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         TkxCandidate out = marked_slot();
         return build_typo_prefix_candidate(c, out, false, true) || slot_written(out);
       }},
      {"validate_ranked_path",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         return validate_ranked_path(c, u"我喜欢你", u"我\x03喜欢\x03你");
       }},
      {"promote_ranked_partial_unless_weak_complete",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         return promote_ranked_partial_unless_weak_complete(c, l, 1);
       }},
      {"has_supported_exact_tail_word",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) { return has_supported_exact_tail_word(c, 2); }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuanni"), std::vector<std::string>{});
}

// The delayed segment road is taken for keys of 5+ syllables with segment
// candidates on, unless the key is all initials, has a dangling initial or a
// typed apostrophe; the set-up's flag and the predicate agree.
TEST(PassesIIKeyPredicates, DelayedSegmentKeyNeedsFiveSyllablesAndAPlainKey) {
  struct Case {
    std::u16string key;
    bool segments_on;
    bool delayed;
  };
  const Case cases[] = {
      {u"woxihuanchifan", true, true},   // 5 syllables
      {u"woxihuanni", true, false},      // 4 syllables
      {u"woxihuanchifan", false, false}, // segment candidates off
      {u"wo'xi'huan'chi'fan", true, false}, // typed apostrophes
      {u"bcdfghjk", true, false},        // all initials
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.enable_segment_candidates = row.segments_on;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    EXPECT_EQ(is_delayed_segment_key(ctx), row.delayed) << u8(row.key);
    EXPECT_EQ(ctx.delayed_segment_key, row.delayed) << u8(row.key);
  }
}

// Segment sentences need segment candidates on, 2+ syllables counted by the
// parse, no all-initials key and no dangling initial: 3 syllables for the
// segment builder, more than 4 for a settled sentence, whose tail must not be
// able to grow unless the key is longer than 9 syllables.
TEST(PassesIIKeyPredicates, SegmentAndSettledSentenceKeys) {
  struct Case {
    std::u16string key;
    bool segments_on;
    bool segment_sentence;
    bool settled_sentence;
  };
  const Case cases[] = {
      {u"womenzai", true, true, false},                    // 3 syllables
      {u"women", true, false, false},                      // 2 syllables
      {u"womenzaixuexiao", true, true, true},              // 5 syllables, xiao cannot grow
      {u"womenzaixuexia", true, true, false},              // 5 syllables, xia can grow to xian
      {u"womenzaixuexiaoxuexizhongwen", true, true, false},   // 9 syllables, wen can grow to weng
      {u"womenzaixuexiao", false, false, false},           // segment candidates off
      {u"bcdfghjk", true, false, false},                   // all initials
      {u"womenzaixuexiaoxuexizhongwenhe", true, true, true},  // 10 syllables: he may grow
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.enable_segment_candidates = row.segments_on;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    EXPECT_EQ(segment_candidates_allowed(ctx), row.segment_sentence) << u8(row.key);
    EXPECT_EQ(wide_segment_candidates_wanted(ctx), row.settled_sentence) << u8(row.key);
  }
}

// A repeated initial is two or three equal initial consonants, either case.
TEST(PassesIIKeyPredicates, RepeatedInitialKey) {
  struct Case {
    std::u16string key;
    bool repeated;
  };
  const Case cases[] = {
      {u"ss", true},  {u"sss", true},  {u" SS ", true}, {u"sS", true}, {u"ssss", false},
      {u"sd", false}, {u"aa", false},  {u"vv", false},  {u"s", false}, {u"", false},
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"women");
    EXPECT_EQ(is_repeated_initial_key(ctx, row.key), row.repeated) << u8(row.key);
  }
}

TEST(PassesIIKeyPredicates, IncrementalStepIsATypedGrowthNotAWholeDecode) {
  struct Case {
    bool built_incrementally;
    bool decoded_as_whole;
    bool step;
  };
  const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const Case& row : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
    f.e().composition.m_composition_built_incrementally = row.built_incrementally;
    f.e().composition.m_composition_decoded_as_whole = row.decoded_as_whole;
    EXPECT_EQ(is_incremental_composition_step(ctx), row.step)
        << row.built_incrementally << " " << row.decoded_as_whole;
  }
}

}  // namespace
}  // namespace kx
