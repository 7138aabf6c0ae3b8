/*
 * Runs the list cleanups on small hand-built lists and compares what remains and in which order.
 * Three of the tests are tables: each row names a key, the incoming candidates and the expected
 * result, and gets a fixture of its own, so no engine state passes from one row to the next. The
 * last test hands over the engine's own candidate list instead, so that the segment paths, kept by
 * index in a second array, can be checked to move and go with their candidates.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"

#include <gtest/gtest.h>

#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::run_pass_case;
using testing::TkxLookupFixture;
using testing::TkxPassCase;
using testing::word;

// Length beats the candidates' numbers among the covering partials of the second row: 你好世 with 100
// goes ahead of 你好 with 500. In the last row 你好 passes both 你 and 泥 but stays behind the complete
// 你好世界.
TEST(ListCleanup, ReorderPullsWeightedPartialsAheadOfTheFirstSingleCharacter) {
  const std::vector<TkxPassCase> cases = {
      {"a one-syllable key is left alone",
       u"wo",
       {},
       {word(u"我", 1, u"x"), fake_candidate(u"我们", 9, u"x")},
       {u"我", u"我们"}},
      {"without a one-character partial only the covering runs are sorted: the longer head first",
       u"nihaoshijie",
       {},
       {fake_candidate(u"你好", 500, u"shijie"), fake_candidate(u"你好世", 100, u"jie")},
       {u"你好世", u"你好"}},
      {"covering partials with one-character heads keep their order",
       u"nihaoshijie",
       {},
       {word(u"泥", 100, u"haoshijie"), word(u"你", 900, u"haoshijie")},
       {u"泥", u"你"}},
      {"a weighted partial behind the single character moves up behind the complete words",
       u"nihaoshijie",
       {},
       {fake_candidate(u"你好世界", 900), word(u"你", 500, u"haoshijie"), word(u"泥", 400, u"haoshijie"),
        fake_candidate(u"你好", 600, u"shijie")},
       {u"你好世界", u"你好", u"你", u"泥"}},
  };
  for (const TkxPassCase& row : cases) {
    TkxLookupFixture f(false);
    EXPECT_EQ(run_pass_case(f, row, reorder_around_single_char_partial), row.expected) << row.note;
  }
}

// Text is compared without regard to letter case, so the complete ABC removes the partial abc. In
// the second row the two partials share a text, but neither is complete, so neither counts as the
// other's duplicate.
TEST(ListCleanup, DropsPartialsWhoseTextStandsComplete) {
  const std::vector<TkxPassCase> cases = {
      {"abc is dropped, abd kept",
       u"nihao",
       {},
       {word(u"ABC", 10), word(u"abc", 9, u"hao"), word(u"abd", 8, u"hao")},
       {u"ABC", u"abd"}},
      {"no complete candidate: the list stays whole",
       u"nihao",
       {},
       {word(u"abc", 9, u"hao"), word(u"abc", 8, u"ao")},
       {u"abc", u"abc"}},
  };
  for (const TkxPassCase& row : cases) {
    TkxLookupFixture f(false);
    EXPECT_EQ(run_pass_case(f, row, drop_commented_duplicates), row.expected) << row.note;
  }
}

TEST(ListCleanup, LeadingPrefixCompletion) {
  struct Row {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;  // text|comment
  };
  const std::vector<Row> rows = {
      {"a two-syllable key is left alone", u"nihao", {fake_candidate(u"你好", 900)}, {u"你好|"}},
      {"a single-character top is left alone", u"nihaoshij", {word(u"你", 900, u"haoshij")}, {u"你|haoshij"}},
      {"an open last piece puts a copy of the complete top ahead with it as comment",
       u"nihaoshij",
       {fake_candidate(u"你好是", 900)},
       {u"你好是|j", u"你好是|"}},
      {"the longest partial moves to the front when the top is a shorter partial",
       u"nihaoshijie",
       {fake_candidate(u"你好", 900, u"shijie"), fake_candidate(u"好", 300, u"x"),
        fake_candidate(u"你好世", 200, u"jie")},
       {u"你好世|jie", u"你好|shijie", u"好|x"}},
  };
  for (const Row& row : rows) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    complete_leading_prefix_candidates(ctx, list);
    std::vector<std::u16string> got;
    // The copied top and its original have the same text, so only the joined comment tells 你好是|j
    // from 你好是|.
    for (const TkxCandidate& c : list) got.push_back(c.text + u"|" + c.comment);
    EXPECT_EQ(got, row.expected) << row.note;
  }
}

TEST(ListCleanup, PathsStayBesideTheirRowsInTheEngineList) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {fake_candidate(u"你好世界", 900), word(u"你", 500, u"haoshijie"),
                               word(u"你好世界", 400, u"x"), fake_candidate(u"你好", 600, u"shijie")};
  // Path i belongs to candidate i; distinct names show where each one ends up.
  e.segment_paths.m_candidate_segment_paths = {u"p0", u"p1", u"p2", u"p3"};
  reorder_around_single_char_partial(ctx, e.candidates.m_candidates);
  // The two multi-character partials moved ahead of 你: their paths moved with them.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p0", u"p2", u"p3", u"p1"}));
  // The complete 你好世界 removes its partial twin with comment x, and p2 goes with it; 你好 and 你 have
  // no complete twin.
  drop_commented_duplicates(ctx, e.candidates.m_candidates);
  ASSERT_EQ(e.candidates.m_candidates.size(), 3u);
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p0", u"p3", u"p1"}));
}

}  // namespace
}  // namespace kx
