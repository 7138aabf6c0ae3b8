/*
 * Runs the whole fast path on a prepared engine state and also calls its gates one by one. The
 * end-to-end tests fill the candidate list, hand over a preserved candidate and read back the
 * list, the paging, the visible cache and the debug texts. The gate tests build the call structure
 * by hand, so that a limit can be tested without running the passes it controls. Debug mode
 * matters to the text checks, because the summary and the stage notes stay empty without it.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/finishing/kx_finishing_preserved_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_ticking_clock.h"
#include "platform/testing/kx_clock_guard.h"

namespace kx {
namespace {

using testing::any_perf_line;
using testing::TkxLookupFixture;

TEST(PreservedTailPath, ThePinnedCandidateAndItsDanglingFormsCloseTheLookupInBothModes) {
  for (bool debug : {false, true}) {
    TkxLookupFixture f(debug);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaow");
    f.e().candidates.m_candidates = {rule_candidate(u"拟好", 900, u"w"), rule_candidate(u"你", 100, u"haow")};
    // A later page and a filled cache are set up beforehand, so the checks below can show that the
    // path resets them.
    f.e().paging.m_page_index = 2;
    f.e().visible.m_visible_candidates_cache_valid = true;
    f.e().visible.m_visible_candidates_cache = {rule_candidate(u"旧", 1)};
    const TkxCandidate preserved = fake_candidate(u"你好", 600, u"w");
    try_preserved_tail_fast_path(ctx, u"multi=1 seg=0", preserved, /*full=*/false);
    const TkxEngineState& e = f.e();
    const TkxCandidateList& list = e.candidates.m_candidates;
    // The dangling initial placed the complete form, the partial and the
    // letter's sentence; the light sort of a three-syllable key orders them.
    auto has = [&](const char16_t* text, const char16_t* comment) {
      // Text and comment are both compared, because the complete and the partial form of 你好 differ
      // only in the comment.
      return std::any_of(list.begin(), list.end(),
                         [&](const TkxCandidate& c) { return c.text == text && c.comment == comment; });
    };
    EXPECT_TRUE(has(u"你好", u""));
    EXPECT_TRUE(has(u"你好", u"w"));
    EXPECT_TRUE(has(u"你好我", u""));
    // The preserved candidate replaces the entry in the first slot instead of pushing it down, so
    // 拟好 must be gone from the whole list.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const TkxCandidate& c) { return c.text == u"拟好"; }), 0)
        << "the old top was overwritten by the pinned candidate";
    EXPECT_EQ(e.paging.m_page_index, 0);
    EXPECT_EQ(e.paging.m_selected_index, 0);
    EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
    EXPECT_TRUE(e.visible.m_visible_candidates_cache.empty());
    // The perf line is expected in both modes, unlike the two debug texts checked next.
    EXPECT_TRUE(std::regex_match(u8(e.last_lookup.m_last_lookup_timing_info), any_perf_line()));
    const std::string extra = u8(e.last_lookup.m_last_lookup_debug_extra);
    const std::string info = u8(e.last_lookup.m_last_full_path_debug_info);
    if (!debug) {
      EXPECT_TRUE(extra.empty()) << extra;
      EXPECT_TRUE(info.empty()) << info;
      continue;
    }
    // Finding the text at position 0 makes this a prefix check: the caller's summary comes first
    // and the top candidate follows it.
    EXPECT_EQ(extra.rfind("multi=1 seg=0 top=[", 0), 0u) << extra;
    EXPECT_EQ(extra.find("preservedtailfast=1"), std::string::npos) << extra;
    // The notes in their order; a stage that took a millisecond or more
    // writes its time between them.
    std::size_t at = 0;
    for (const char* note : {" [ps-tail]", " [ps-dangling]", " [ps-chain]", " [ps123]", " [ps-fqfast]"}) {
      // Each search starts where the last note ended, so a note that is present but out of order
      // fails too.
      at = info.find(note, at);
      ASSERT_NE(at, std::string::npos) << note << " in " << info;
      at += std::string(note).size();
    }
  }
}

// Each of the path's stages is timed by the runner: when every stage takes
// time, its field follows the notes in order in debug mode (the sort and the
// quality passes its gates chose for a three-syllable key: the light sort,
// the quality passes skipped), and outside debug mode there is none.
TEST(PreservedTailPath, ItsStagesAreTimedInOrderWhenTheyTakeTime) {
  for (bool debug : {false, true}) {
    // Declared before the guard, so it is destroyed after it and outlives the guard's use of it.
    testing::TkxTickingClock clock;
    TkxClockGuard guard(clock);
    TkxLookupFixture f(debug);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaow");
    f.e().candidates.m_candidates = {rule_candidate(u"拟好", 900, u"w"), rule_candidate(u"你", 100, u"haow")};
    // Cleared so that the fields searched for below come from this call alone.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    try_preserved_tail_fast_path(ctx, u"multi=1 seg=0", fake_candidate(u"你好", 600, u"w"), /*full=*/false);
    const std::string info = u8(f.e().last_lookup.m_last_full_path_debug_info);
    if (!debug) {
      EXPECT_TRUE(info.empty()) << info;
      continue;
    }
    std::size_t at = 0;
    // The light sort reports as pssortlite and the skipped quality passes as psqualityskip. The
    // fields of the branches not taken must be absent, which the second loop checks.
    for (const char* field : {" [ps-tail] pstail1=", " [ps123] ps123=", " [ps-fqfast]", " psfqfast=", " psself=",
                              " psfqexact=", " pssortlite=", " psfqexact2=", " psrefresh1=", " psqualityskip="}) {
      at = info.find(field, at);
      ASSERT_NE(at, std::string::npos) << field << " in " << info;
      at += std::string(field).size();
    }
    for (const char* other : {" psexactspan=", " pssort=", " pssortskip=", " psquality="})
      EXPECT_EQ(info.find(other), std::string::npos) << other << " in " << info;
  }
}

// With no top to overwrite, the path has to put the preserved sentence into the list itself. The
// assertion on the size comes first because front() on an empty list is undefined.
TEST(PreservedTailPath, AnEmptyListGetsThePinnedCandidate) {
  TkxLookupFixture f(/*debug_mode=*/false);
  // The store knows the sentence's two words.
  f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
  f.provider->m_exact[u"shijie"] = {fake_candidate(u"世界", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
  f.e().candidates.m_candidates.clear();
  try_preserved_tail_fast_path(ctx, u"s", fake_candidate(u"你好世界", 500), /*full=*/true);
  ASSERT_FALSE(f.e().candidates.m_candidates.empty());
  EXPECT_EQ(f.e().candidates.m_candidates.front().text, u"你好世界");
}

TEST(PreservedTailPath, TwoSyllableKeysNeverUseTheLightSort) {
  // The key length alone rules the light sort out, so the note is the same for both values of
  // full. Debug mode is on because the note is read from the summary.
  for (bool full : {false, true}) {
    TkxLookupFixture f(/*debug_mode=*/true);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    f.e().candidates.m_candidates = {fake_candidate(u"你好", 600)};
    try_preserved_tail_fast_path(ctx, u"sum", fake_candidate(u"你好", 600), full);
    const std::string extra = u8(f.e().last_lookup.m_last_lookup_debug_extra);
    EXPECT_EQ(extra.rfind("sum pslite_skip=short2", 0), 0u) << extra;
  }
}

TEST(PreservedTailPath, GatesOfTheExactMergesAndTheSorts) {
  struct Case {
    // The same three-syllable key and summary appear with full off and on, which shows that full
    // turns off both shortcuts. The two four-syllable cases differ only in the pinned text: two
    // characters skip the merges, four keep them, and the light sort runs for both.
    const char* note;
    std::u16string key;
    const char* summary;
    bool full;
    TkxCandidate pinned;
    bool skip_merges;
    bool light_sort;
    const char* light_note;
  };
  const std::vector<Case> cases = {
      {"three syllables with short312head=1 skip the merges", u"nihaoma", "short312head=1", false,
       fake_candidate(u"你好吗", 500), true, true, ""},
      {"unless full is set", u"nihaoma", "short312head=1", true, fake_candidate(u"你好吗", 500), false, false, ""},
      {"seven plain syllables skip the merges", u"nihaoshijiehenmeili", "", false,
       fake_candidate(u"你好世界很美丽", 500), true, true, ""},
      {"four syllables with a shorter pinned text skip them", u"nihaoshijie", "", false,
       fake_candidate(u"你好", 500, u"shijie"), true, true, ""},
      {"four syllables with a full-length pinned text keep them", u"nihaoshijie", "", false,
       fake_candidate(u"你好世界", 500), false, true, ""},
      {"two syllables: no light sort", u"nihao", "", false, fake_candidate(u"你好", 500), false, false,
       " pslite_skip=short2"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/true);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // The list must not be empty, or the light-sort gate would refuse for that reason and write
    // another note.
    f.e().candidates.m_candidates = {c.pinned};
    TkxPreservedTailCall call;
    call.summary = u16(c.summary);
    call.full = c.full;
    call.pinned = c.pinned;
    EXPECT_EQ(should_skip_preserved_exact_merges(ctx, call), c.skip_merges) << c.note;
    // This call writes the note, so it has to come before the comparison below. A refusal caused
    // by full leaves the note empty, while a short key leaves its syllable count.
    EXPECT_EQ(should_use_light_preserved_sort(ctx, call), c.light_sort) << c.note;
    EXPECT_EQ(u8(call.light_sort_note), c.light_note) << c.note;
  }
}

TEST(PreservedTailPath, LongListsWithoutEntriesSkipTheLightSortNote) {
  TkxLookupFixture f(/*debug_mode=*/true);
  // Seven syllables are long enough for the light sort, so the empty list is the only ground for
  // refusal and the note must say so.
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijiehenmeili");
  f.e().candidates.m_candidates.clear();
  TkxPreservedTailCall call;
  EXPECT_FALSE(should_use_light_preserved_sort(ctx, call));
  EXPECT_EQ(call.light_sort_note, u" pslite_skip=empty");
}

TEST(PreservedTailPath, AVeryStrongPinnedSentenceSkipsTheSort) {
  struct Case {
    const char* note;
    std::int32_t strength;
    bool full;
    bool skip;
  };
  const Case cases[] = {{"50000 on a multi-segment top", 50000, false, true},
                        {"49999 is not enough", 49999, false, false},
                        {"never with full", 60000, true, false}};
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijiehen");
    ASSERT_EQ(ctx.syllable_count, 5);
    // The top in the list has a strength of only 900, yet the gate opens at 50000: the strength is
    // taken from the pinned candidate of the call, while the two segments come from the path at
    // slot 0.
    f.e().candidates.m_candidates = {fake_candidate(u"你好世界很", 900)};
    f.e().segment_paths.m_candidate_segment_paths = {u"你好\u0003世界很"};
    TkxPreservedTailCall call;
    call.full = c.full;
    call.pinned = fake_candidate(u"你好世界很", c.strength);
    EXPECT_EQ(should_skip_preserved_sort(ctx, call), c.skip) << c.note;
  }
}

TEST(PreservedTailPath, QualityPassesOfLongKeysNeedACloseRival) {
  struct Case {
    const char* note;
    std::int32_t rival;  // strength of a second full-length sentence at index 2
    bool skip;
  };
  const Case cases[] = {{"a rival 5200 below keeps the quality passes", 4800, false},
                        {"5201 below is no rival", 4799, true}};
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijiehenmeili");
    ASSERT_EQ(ctx.syllable_count, 7);
    // The entry between the two sentences is partial and no rival, so the gate has to look past
    // it. Against 10000, a rival at 4800 is 5200 below and still counts, and one at 4799 does not.
    f.e().candidates.m_candidates = {fake_candidate(u"你好世界很美丽", 10000), rule_candidate(u"你", 5, u"x"),
                                     fake_candidate(u"拟好世界很美丽", c.rival)};
    TkxPreservedTailCall call;
    call.pinned = f.e().candidates.m_candidates.front();
    EXPECT_EQ(should_skip_preserved_quality_passes(ctx, call), c.skip) << c.note;
    // Changed only after the first check, so the same list and pinned candidate are tested with
    // full off and then on.
    call.full = true;
    EXPECT_FALSE(should_skip_preserved_quality_passes(ctx, call)) << c.note << ": full runs them for every key";
  }
}

TEST(PreservedTailPath, EarlyExitNeedsAPlainLongKeyNotEndingInABareQ) {
  struct Case {
    const char* note;
    std::u16string key;
    bool abbreviated;
  };
  const Case cases[] = {
      {"eight syllables are too few", u"wojintianhenxiangchipingguo", false},
      {"nine syllables ending in a bare q", u"wojintianhenxiangchipingq", false},
      {"an abbreviated key", u"wojintianhenxiangchipingguole", true},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // Set after `set_up` to replace whatever the key itself gave: the last key is spelled out in
    // full but must count as abbreviated here, and the other two must not.
    ctx.has_dangling_initial = c.abbreviated;
    EXPECT_FALSE(is_preserved_tail_early_exit(ctx)) << c.note;
  }
}

}  // namespace
}  // namespace kx
