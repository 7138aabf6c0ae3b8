/*
 * Checks the short-key passes and predicates with tables of cases run against a fresh fixture per
 * case. A case sets the configuration and the fake provider's data, calls set_up to derive the
 * context from the key, runs the code on a copy of the incoming list, and compares the resulting
 * texts, weights or notes. For the two-syllable seed, the span solver's memo is filled by hand
 * after set_up, which fixes the resolved text, score and path without needing dictionary rows.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/promotions/kx_promotions_resolved_query.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(PromotionsShortKeyExact, RepeatedOrStrongestExactCandidateLeads) {
  // The rows cover the order of precedence: eligibility first, then a repeated choice, then
  // strength, then score, then list position. Rows that are not chosen keep their relative order,
  // which the expected lists with a partial in the middle or in front make visible.
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> repeated;  // texts the provider reports as repeated choices
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"one entry", {weighted_rule(u"拟好", 900)}, {}, {u"拟好"}},
      {"no eligible entry: partial, unweighted rule, wrong length",
       {rule_candidate(u"你", 500, u"hao"), rule_candidate(u"泥好", 9000), weighted_rule(u"你", 9000)},
       {},
       {u"你", u"泥好", u"你"}},
      {"equal strength: the greater score wins",
       {weighted_rule(u"拟好", 900, 100), weighted_rule(u"你好", 900, 200)},
       {},
       {u"你好", u"拟好"}},
      {"equal strength and score: the earlier stays chosen",
       {rule_candidate(u"你", 500, u"hao"), weighted_rule(u"拟好", 900, 100), weighted_rule(u"你好", 900, 100)},
       {},
       {u"拟好", u"你", u"你好"}},
      {"a user word of 500 outweighs a dictionary word of 1400",
       {weighted_rule(u"你好", 1400), user_candidate(u"拟好", 500)},
       {},
       {u"拟好", u"你好"}},
      {"a repeated choice beats a stronger entry above it",
       {weighted_rule(u"你好", 5000), rule_candidate(u"你", 500, u"hao"), weighted_rule(u"拟好", 900)},
       {u"拟好"},
       {u"拟好", u"你好", u"你"}},
      {"an earlier repeated choice stays chosen",
       {rule_candidate(u"你", 500, u"hao"), weighted_rule(u"你好", 800), weighted_rule(u"拟好", 5000)},
       {u"你好", u"拟好"},
       {u"你好", u"你", u"拟好"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The entry joins the key and the text, so a repeat counts for nihao only. It is inserted
    // before set_up so that the provider's data is complete when the lookup context is built.
    for (const std::u16string& t : c.repeated) f.provider->m_recent_repeated_choices.insert(join_key({u"nihao", t}));
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    TkxCandidateList list = c.incoming;
    promote_repeated_or_strongest_exact_candidate(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    // A row's text must be found in the incoming list, so the pass may reorder rows but not bring
    // in a text of its own.
    for (const TkxCandidate& row : list) {
      const TkxCandidate* before = testing::find_candidate(c.incoming, row.text);
      ASSERT_NE(before, nullptr) << c.note;
    }
  }
}

TEST(PromotionsShortKeyExact, ExactCompleteDictionaryCandidate) {
  // The key must be two to eight syllables long, and the weighted row must have one character for
  // each of them. The eight and nine syllable rows sit on both sides of the upper limit; nih and
  // nihaom show that a key ending in an initial passes at two syllables but not at three.
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    bool expected;
    bool segment_candidates = true;  // the configuration's segment candidates
  };
  const Case cases[] = {
      {"a weighted whole-key word", u"nihao", {rule_candidate(u"你", 10), weighted_rule(u" 你好 ", 900)}, true},
      {"a weighted partial", u"nihao", {weighted_rule(u"你好", 900, 100, u"ma")}, false},
      {"an unweighted word", u"nihao", {rule_candidate(u"你好", 900)}, false},
      {"a weighted word of the wrong length", u"nihao", {weighted_rule(u"你好吗", 900)}, false},
      {"a one-syllable key", u"ni", {weighted_rule(u"你", 900)}, false},
      {"eight syllables", u"woxihuanniyeshizhende", {weighted_rule(u"我喜欢你也是真的", 900)}, true},
      {"nine syllables", u"woxihuanniyeshizhendema", {weighted_rule(u"我喜欢你也是真的吗", 900)}, false},
      {"two syllables ending in an initial, in segment mode", u"nih", {weighted_rule(u"你好", 900)}, true},
      {"the same key with segment candidates off", u"nih", {weighted_rule(u"你好", 900)}, false, false},
      {"three syllables ending in an initial", u"nihaom", {weighted_rule(u"你好吗", 900)}, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The switch has to be written before set_up, because head_only is derived there; changing it
    // afterwards would leave the context in its earlier mode.
    f.e().settings.m_config.enable_segment_candidates = c.segment_candidates;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    EXPECT_EQ(has_exact_complete_dictionary_candidate(ctx, c.list), c.expected) << c.note;
  }
}

// Segment mode comes from the lookup's init stage: the two-syllable test
// reads what the set-up left.
TEST(PromotionsShortKeyExact, SegmentModeTwoSyllableKey) {
  struct Case {
    const char* note;
    std::u16string key;
    bool segment_candidates;
    bool multi_syllable_heads;
    bool segment_mode;
    bool two_syllable;
  };
  const Case cases[] = {
      {"two syllables ending in an initial", u"nih", true, true, true, true},
      {"segment candidates off", u"nih", false, true, false, false},
      {"heads of several syllables off", u"nih", true, false, false, false},
      {"short full pinyin", u"nihao", true, true, false, false},
      {"three syllables", u"nihaom", true, true, false, false},
      {"a dangling initial", u"nhao", true, true, false, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.enable_segment_candidates = c.segment_candidates;
    f.e().settings.m_config.segment_head_only_multi_syllable = c.multi_syllable_heads;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // The mode flag is checked separately from the predicate, so a failure shows whether the
    // set-up or the two-syllable test went wrong. In these rows a true flag comes with a true
    // predicate.
    EXPECT_EQ(ctx.head_only, c.segment_mode) << c.note;
    EXPECT_EQ(is_segment_mode_two_syllable_key(ctx), c.two_syllable) << c.note;
  }
}

// A head-only key of two syllables that is not full pinyin: two initials,
// or an initial and a syllable.
TEST(PromotionsShortKeyExact, SegmentModeTwoSyllableKeyIsTwoPiecesThatAreNotFullPinyin) {
  struct Case {
    std::u16string key;
    bool segments_on;
    bool expected;
  };
  // The key pc appears twice with only the switch changed, which isolates the effect of the
  // configuration; the remaining rows vary the syllable count or use a full-pinyin key.
  const Case cases[] = {
      {u"pc", true, true},      // two initials
      {u"zhg", true, true},     // a retroflex initial and an initial
      {u"pc", false, false},    // no segment candidates: no head-only key at all
      {u"nihao", true, false},  // full pinyin
      {u"pcd", true, false},    // three syllables
      {u"p", true, false},      // one syllable
  };
  for (const Case& row : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.enable_segment_candidates = row.segments_on;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    EXPECT_EQ(is_segment_mode_two_syllable_key(ctx), row.expected) << u8(row.key);
  }
}

// Plants the span solver's answer for syllables 0..1 of the context's key.
void plant_two_syllable_span(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t score,
                             const std::u16string& path) {
  TkxSpanSolverMemo& m = ctx.memos.span_solver;
  // Marks the table as ready so that the solver answers from the planted cell. This must follow
  // set_up, since the syllables are split from the context's lookup key.
  m.span_cache_ready = true;
  m.span_syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // The tables get their size here, so this has to come before the indexed writes below. The cell
  // [0][2] matches the arguments of resolved_query_span(ctx, 0, 2) in the seed.
  m.size_tables(m.span_syllables.size());
  m.span_state[0][2] = 2;
  m.span_text[0][2] = text;
  m.span_score[0][2] = score;
  // Derived from the path so that the two agree: the path 你, 话 gives 2, which the seed's note
  // reports as seg=2.
  m.span_segments[0][2] = count_path_segments(path);
  m.span_path[0][2] = path;
}

TEST(PromotionsShortKeyExact, SeedResolvedTwoSyllableTop) {
  const std::u16string path = seg_path({u"你", u"话"});
  // The first two rows differ only in the resolved score, 4095 against 4096, and so pin the limit
  // below which a covering partial blocks the seed. The later rows tell the three ways to a top
  // apart: a new row with the 2048 floor, a weighted row that keeps 700, and an unweighted row
  // that takes max(300, 5000) = 5000. Moving an existing row writes no seed note.
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t resolved_score;
    TkxCandidateList incoming;
    bool expected_result;
    std::vector<std::u16string> expected;
    std::int32_t top_weight;  // dict_weight of the top afterwards (when seeded)
    const char* note_text;    // expected debug note, or nullptr for none
  };
  const Case cases[] = {
      {"a weak reading of an open last syllable with a covering partial is skipped",
       u"nihua",
       4095,
       {rule_candidate(u"你", 500, u"hua")},
       false,
       {u"你"},
       0,
       " sfx=[skip weak_prefix text=你话]"},
      {"at 4096 the reading seeds",
       u"nihua",
       4096,
       {rule_candidate(u"你", 500, u"hua")},
       true,
       {u"你话", u"你"},
       4096,
       " sfx=[seed text=你话 seg=2]"},
      {"a new top of resolved score 1800 scores 2048",
       u"nihua",
       1800,
       {},
       true,
       {u"你话"},
       2048,
       " sfx=[seed text=你话 seg=2]"},
      {"a weighted top that already reads so keeps its weight",
       u"nihua",
       5000,
       {weighted_rule(u"你话", 700), rule_candidate(u"你", 500, u"hua")},
       true,
       {u"你话", u"你"},
       700,
       nullptr},
      {"an unweighted entry further down is weighted and moved up",
       u"nihua",
       5000,
       {rule_candidate(u"拟画", 900), rule_candidate(u"你话", 300)},
       true,
       {u"你话", u"拟画"},
       5000,
       nullptr},
      {"three syllables are not seeded", u"nihuama", 5000, {}, false, {}, 0, nullptr},
  };
  // Both runs must give the same list and weights; only the notes may depend on the debug setting.
  for (const bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      // The three-syllable key is refused by the syllable count before a span is asked for, so it
      // needs no planted answer.
      if (ctx.syllable_count == 2) plant_two_syllable_span(ctx, u"你话", c.resolved_score, path);
      // Drops whatever the set-up has noted, because the exact comparison below is meant for the
      // seed's own note.
      f.e().last_lookup.m_last_full_path_debug_info.clear();
      TkxCandidateList list = c.incoming;
      EXPECT_EQ(seed_resolved_two_syllable_top(ctx, list), c.expected_result) << c.note;
      EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
      if (c.expected_result) {
        EXPECT_TRUE(list.front().has_dict_weight) << c.note;
        EXPECT_EQ(list.front().dict_weight, c.top_weight) << c.note;
        // Only with an empty incoming list is the top certain to be the inserted row, whose score
        // equals its weight. A moved row keeps its own score: 你话 stays at 300 while its weight
        // becomes 5000.
        if (c.incoming.empty()) {
          EXPECT_EQ(list.front().score, c.top_weight) << c.note;
        }
        // The path must be found for moved rows as well as inserted ones, since the seed remembers
        // it after both branches.
        EXPECT_EQ(get_candidate_segment_path(f.e(), list.front(), -1), path) << c.note;
      }
      const std::string notes = u8(f.e().last_lookup.m_last_full_path_debug_info);
      EXPECT_EQ(notes, debug && c.note_text != nullptr ? c.note_text : "") << c.note;
    }
  }
}

TEST(PromotionsShortKeyExact, SeedNeedsAPathAndRefusesPlaceAliases) {
  {
    // A learned choice replaces the reading and drops its path; nothing
    // infers one here, so the seed fails.
    TkxLookupFixture f(false);
    // The learned 拟画 has two characters and differs from the planted 你话, so it meets the
    // conditions for replacing the reading.
    f.provider->m_latest_choice[u"nihua"] = u"拟画";
    f.provider->m_query_choice_bonus[join_key({u"nihua", u"拟画"})] = 400;
    TkxCandidateBuildContext& ctx = f.set_up(u"nihua");
    plant_two_syllable_span(ctx, u"你话", 5000, seg_path({u"你", u"话"}));
    TkxCandidateList list = {rule_candidate(u"你话", 300)};
    EXPECT_FALSE(seed_resolved_two_syllable_top(ctx, list));
    // 你话 is still present with its old score, yet the failed seed does not fall back to the
    // reading it had replaced.
    EXPECT_EQ(candidate_texts(list), std::vector<std::u16string>{u"你话"});
  }
  {
    TkxLookupFixture f(false);
    // The planted path is not blank in this case and no choice is learned, so the refusal comes
    // from the alias test and not from a lacking path.
    f.provider->m_admin_aliases.insert(join_key({u"nihua", u"你话"}));
    TkxCandidateBuildContext& ctx = f.set_up(u"nihua");
    plant_two_syllable_span(ctx, u"你话", 5000, seg_path({u"你", u"话"}));
    TkxCandidateList list;
    EXPECT_FALSE(seed_resolved_two_syllable_top(ctx, list));
    // The alias test runs before the insertion, so the empty list gains no row.
    EXPECT_TRUE(list.empty());
  }
}

}  // namespace
}  // namespace kx
