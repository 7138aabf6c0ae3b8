/*
 * Calls the prefix-partial fast path directly on small hand-made candidate lists and checks the
 * state it leaves behind. Each case gets its own lookup fixture: the key is set up, the list is
 * put in place, the path runs once, and then paging, perf line, debug texts, flag or scores are
 * read back. The debug texts act as the trace of which road and stages ran. Three of the four
 * tests repeat their cases with debug mode off, where those texts must stay empty or the flag must
 * come out the same.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/finishing/kx_finishing_prefix_partial.h"

#include <gtest/gtest.h>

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

// The readings of the fixtures' characters, so that the fast path's filters
// find every test text spelled by its syllables.
void add_fixture_readings(TkxLookupFixture& f) {
  // Each entry is a syllable, a bar and one character. A test that brings in another character
  // needs its reading added here, or the filters may drop its text.
  f.provider->m_char_readings = {u"ni|你", u"ni|泥", u"hao|好", u"ma|吗", u"shi|世", u"jie|界"};
}

// One start state and the road it must lead to. The list is given in full, with the unread rest of
// the pinyin as the comment of each partial; an entry without a comment is complete.
struct RoadCase {
  const char* note;
  std::u16string key;
  TkxCandidateList list;
  bool run_finishing_passes;
  std::u16string path_of_top;  // segment path recorded for the list's first text
  const char* marker;          // the road's marker after the summary; "" for the quality road
};

// Each road ends the lookup: page 0, the perf line in every mode, the summary
// with the road's marker in debug mode only.
TEST(PrefixPartialPath, EachRoadEndsTheLookupWithItsMarker) {
  // The last two cases repeat the lists of the two-word and quick roads with only the finishing
  // passes switched on, so the changed road can come from that switch alone.
  const std::vector<RoadCase> cases = {
      {"a particle ending on three syllables: the particle road",
       u"nihaoma",
       {rule_candidate(u"你", 300, u"haoma"), rule_candidate(u"你好吗", 100)},
       false,
       u"",
       " shortparticletailfast=1"},
      {"four syllables as two two-character words: the two-word road",
       u"nihaoshijie",
       {rule_candidate(u"你", 300, u"haoshijie"), rule_candidate(u"你好世界", 100)},
       false,
       u"你好\u0003世界",
       " shortcompletefast=1"},
      {"a user word plus an open syllable on three syllables: the quick road",
       u"nihaow",
       {user_candidate(u"你好", 300, u"w"), rule_candidate(u"你", 100, u"haow")},
       false,
       u"",
       " prefixpartialfast=1"},
      {"a plain partial list: the quality road", u"nihao", {rule_candidate(u"你", 300, u"hao")}, false, u"", ""},
      {"with the finishing passes the two-word road is not taken",
       u"nihaoshijie",
       {rule_candidate(u"你", 300, u"haoshijie"), rule_candidate(u"你好世界", 100)},
       true,
       u"你好\u0003世界",
       ""},
      {"with the finishing passes the quick road is not taken",
       u"nihaow",
       {user_candidate(u"你好", 300, u"w"), rule_candidate(u"你", 100, u"haow")},
       true,
       u"",
       ""},
  };
  // The road must close the lookup alike in both modes; only the debug text may differ.
  for (bool debug : {false, true}) {
    for (const RoadCase& c : cases) {
      TkxLookupFixture f(debug);
      add_fixture_readings(f);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      f.e().candidates.m_candidates = c.list;
      if (!c.path_of_top.empty()) {
        // The path is recorded only for complete entries: in the four-syllable cases 你 has the
        // comment haoshijie and is passed over, while 你好世界 gets the two-word path.
        for (const TkxCandidate& x : c.list)
          if (x.comment.empty())
            f.e().segment_paths.m_current_segment_path_map[segment_path_map_key(x.text, u"")] = c.path_of_top;
      }
      // Both start away from 0, so the zeros expected below can only come from the call itself.
      f.e().paging.m_page_index = 1;
      f.e().paging.m_selected_index = 3;
      try_prefix_partial_fast_path(ctx, u"multi=1 seg=0", c.run_finishing_passes, /*full_passes=*/false,
                                   /*complete_initial_tail=*/true);
      const TkxEngineState& e = f.e();
      EXPECT_EQ(e.paging.m_page_index, 0) << c.note;
      EXPECT_EQ(e.paging.m_selected_index, 0) << c.note;
      EXPECT_TRUE(std::regex_match(u8(e.last_lookup.m_last_lookup_timing_info), any_perf_line())) << c.note;
      const std::string extra = u8(e.last_lookup.m_last_lookup_debug_extra);
      if (!debug) {
        EXPECT_TRUE(extra.empty()) << c.note << ": " << extra;
        continue;
      }
      // For the quality road the marker is empty, so " top=[" must follow the summary directly.
      // The search with start position 0 can match only at the very beginning, which makes it a
      // prefix test.
      const std::string expected_start = std::string("multi=1 seg=0") + c.marker + " top=[";
      EXPECT_EQ(extra.rfind(expected_start, 0), 0u) << c.note << ": " << extra;
      // The markers of the other roads must be missing everywhere in the text, not just after the
      // summary. For the quality road this covers all three.
      for (const char* other : {" shortparticletailfast=1", " shortcompletefast=1", " prefixpartialfast=1"})
        if (std::string(other) != c.marker) {
          EXPECT_EQ(extra.find(other), std::string::npos) << c.note << ": " << extra;
        }
    }
  }
}

// Each stage of the quick three-syllable road and of the quality road is
// timed by the runner: when every stage takes time, the fields of the stages
// the road ran follow one another in debug mode, and outside debug mode there
// is none. The quality road runs its full passes only when asked.
TEST(PrefixPartialPath, EachRoadsStagesAreTimedInOrderWhenTheyTakeTime) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    bool full_passes;
    // These must appear in the given order, though other text may stand between them; those in the
    // next list must not appear at all. The leading space and the equals sign keep a name such as
    // pfquick3 from matching inside pfquick312.
    std::vector<std::string> fields;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {"the quick road",
       u"nihaow",
       {user_candidate(u"你好", 300, u"w"), rule_candidate(u"你", 100, u"haow")},
       false,
       {" pfquick3=", " pfquickvis=", " pfquickapo=", " pfquickbmp=", " pfquick312=", " pfquickrefresh=",
        " pfquickrank="},
       {" pfrefresh1="}},
      {"the quality road without its full passes",
       u"nihao",
       {rule_candidate(u"你", 300, u"hao")},
       false,
       {" pfrefresh1=", " pfquality=", " pfrefresh2="},
       {" pf321=", " pfsort=", " pfquick3="}},
      {"the quality road with its full passes",
       u"nihao",
       {rule_candidate(u"你", 300, u"hao")},
       true,
       {" pf321=", " pf123=", " pffqfast=", " pfself=", " pfexactspan=", " pfsort=", " pfnatural=", " pfrefresh1=",
        " pfquality=", " pfrefresh2="},
       {" pftailpartial="}},
  };
  for (bool debug : {false, true}) {
    for (const Case& c : cases) {
      // A stage writes its field only when time passed during it, so a clock that moves is needed
      // to see the fields at all. The guard is declared after the clock and is therefore destroyed
      // before it.
      testing::TkxTickingClock clock;
      TkxClockGuard guard(clock);
      TkxLookupFixture f(debug);
      add_fixture_readings(f);
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      f.e().candidates.m_candidates = c.list;
      // Cleared after the set-up, so that the text read below holds only what this call wrote; the
      // check for an empty text outside debug mode relies on that.
      f.e().last_lookup.m_last_full_path_debug_info.clear();
      try_prefix_partial_fast_path(ctx, u"multi=1 seg=0", false, c.full_passes, /*complete_initial_tail=*/true);
      const std::string info = u8(f.e().last_lookup.m_last_full_path_debug_info);
      if (!debug) {
        EXPECT_TRUE(info.empty()) << c.note << ": " << info;
        continue;
      }
      // Each search resumes behind the previous match, which is what proves the order. A field
      // that is not found ends the whole test, because adding its length to npos would wrap around
      // and spoil the following searches.
      std::size_t at = 0;
      for (const std::string& field : c.fields) {
        at = info.find(field, at);
        ASSERT_NE(at, std::string::npos) << c.note << ": " << field << " in " << info;
        at += field.size();
      }
      for (const std::string& other : c.absent)
        EXPECT_EQ(info.find(other), std::string::npos) << c.note << ": " << other << " in " << info;
    }
  }
}

TEST(PrefixPartialPath, TheRawPrefixFlagComesFromTheSummaryInEveryMode) {
  struct Case {
    const char* summary;
    bool flag;
  };
  // The marker counts at the start of the summary as well as behind another field, and each of the
  // three spellings is enough by itself.
  const Case cases[] = {{"multi=1 short2prefixraw=1", true},
                        {"shortprefixraw=1 allinit=0", true},
                        {"short4prefixraw=1", true},
                        {"multi=1 seg=0", false}};
  for (bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug);
      TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
      // Starts as the opposite of the expected value, so the case fails if the path leaves the
      // flag alone.
      f.e().last_lookup.m_last_lookup_prefix_partial_fast = !c.flag;
      f.e().candidates.m_candidates = {rule_candidate(u"你", 300, u"hao")};
      try_prefix_partial_fast_path(ctx, u16(c.summary), false, false, true);
      EXPECT_EQ(f.e().last_lookup.m_last_lookup_prefix_partial_fast, c.flag) << c.summary;
    }
  }
}

TEST(PrefixPartialPath, ParticlePhrasesRankAboveThePartials) {
  struct Case {
    const char* note;
    std::int32_t phrase_score;
    std::int32_t expected;
  };
  // The best partial below scores 300, so a phrase at 100 or at 300 ends at 300 + 64 = 364, while
  // one at 500 is already above and is not touched.
  const Case cases[] = {
      {"a phrase below the best partial rises to it + 64", 100, 364},
      {"a phrase level with the best partial rises too", 300, 364},
      {"a phrase already above it keeps its score", 500, 500},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(/*debug_mode=*/true);
    add_fixture_readings(f);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
    // Two partials of different strength show which one the rise is measured from: 300 gives the
    // expected 364, whereas 泥 with 200 would give 264.
    f.e().candidates.m_candidates = {rule_candidate(u"你", 300, u"haoma"), rule_candidate(u"泥", 200, u"haoma"),
                                     rule_candidate(u"你好吗", c.phrase_score), rule_candidate(u"吗", 50)};
    try_prefix_partial_fast_path(ctx, u"s", false, true, true);
    const TkxCandidateList& list = f.e().candidates.m_candidates;
    const TkxCandidate* phrase = find_candidate(list, u"你好吗");
    // Must stop the test on failure, since the pointer is read in the next check.
    ASSERT_NE(phrase, nullptr) << c.note;
    EXPECT_EQ(phrase->score, c.expected) << c.note;
    // The misaligned filter removes the short complete 吗; when it stays it
    // keeps its score: one character is no phrase.
    if (const TkxCandidate* single = find_candidate(list, u"吗")) {
      EXPECT_EQ(single->score, 50) << c.note;
    }
    // A raised score is not enough; the list must also have been sorted after the rise.
    EXPECT_EQ(list.front().text, u"你好吗") << c.note << ": sorted first";
  }
}

}  // namespace
}  // namespace kx
