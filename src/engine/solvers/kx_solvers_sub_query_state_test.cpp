/*
 * Checks three parts of the sub-query solver's state: the bounded, ordered list of beam options,
 * the time base per query length, and the placing of a finished sentence in the candidate list.
 * The list and placement cases are table rows whose note is printed when an expectation fails.
 * Each placement row gets a new lookup fixture and solver context, so a segment path recorded by
 * one row cannot satisfy the check of another.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/solvers/kx_solvers_sub_query_state.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TSubquerySolverBeamOption option(const std::u16string& text, std::int32_t score, std::int32_t segments = 1) {
  return single_chunk_beam_option(text, score, segments);
}

// Flattens each option to "text:score", so a single comparison checks order, scores and list
// length together; the segment count is left out.
std::vector<std::u16string> beam_option_texts(const TSubquerySolverBeamOptionArray& list) {
  std::vector<std::u16string> out;
  for (const TSubquerySolverBeamOption& o : list) out.push_back(o.text + u":" + int_to_text(o.score));
  return out;
}

TEST(SubquerySolverState, BeamOptionsStayOrderedAndBounded) {
  struct Row {
    const char* note;
    TSubquerySolverBeamOptionArray start;
    TSubquerySolverBeamOption added;
    std::vector<std::u16string> expected;
  };
  // Already holds as many options as the cap of 4 passed below, so a fifth text has to compete for
  // a place.
  const TSubquerySolverBeamOptionArray four = {option(u"甲", 400), option(u"乙", 300), option(u"丙", 200),
                                               option(u"丁", 100)};
  const std::vector<Row> rows = {
      {"a known text with a lower score is replaced and re-sorted",
       {option(u"甲", 400), option(u"乙", 300)},
       option(u"乙", 500),
       {u"乙:500", u"甲:400"}},
      {"a known text with a higher score already present stays",
       {option(u"甲", 400), option(u"乙", 300)},
       option(u"甲", 100),
       {u"甲:400", u"乙:300"}},
      {"an empty text is never inserted", {option(u"甲", 400)}, option(u"", 900), {u"甲:400"}},
      {"a better fifth option pushes the last one out",
       four,
       option(u"戊", 250),
       {u"甲:400", u"乙:300", u"戊:250", u"丙:200"}},
      {"a worse fifth option is cut", four, option(u"戊", 50), {u"甲:400", u"乙:300", u"丙:200", u"丁:100"}},
      {"fewer segments win a tie of scores", {option(u"甲", 400, 2)}, option(u"乙", 400, 1), {u"乙:400", u"甲:400"}},
      {"equal scores and segments go by text", {option(u"b", 400)}, option(u"a", 400), {u"a:400", u"b:400"}},
  };
  for (const Row& row : rows) {
    TSubquerySolverBeamOptionArray list = row.start;
    // With the cap of 4, adding 250 to 400, 300, 200, 100 puts it third and drops the 100; adding
    // 50 would put it fifth, so it is the one cut.
    insert_subquery_beam_option(list, row.added, 4);
    EXPECT_EQ(beam_option_texts(list), row.expected) << row.note;
  }
  // Score and segments are equal here, so the text decides: a filled text beats an empty one. Both
  // directions are checked because an ordering that says yes both ways would break the sort.
  EXPECT_TRUE(subquery_beam_option_better(option(u"a", 1), option(u"", 1)));
  EXPECT_FALSE(subquery_beam_option_better(option(u"", 1), option(u"a", 1)));
}

TEST(SubquerySolverState, WallClockBaseByLength) {
  // Tests both sides of each step, 13 against 14 and 17 against 18; a longer query gets a smaller
  // base.
  EXPECT_EQ(subquery_wall_clock_base_ms(10), 288u);
  EXPECT_EQ(subquery_wall_clock_base_ms(13), 288u);
  EXPECT_EQ(subquery_wall_clock_base_ms(14), 224u);
  EXPECT_EQ(subquery_wall_clock_base_ms(17), 224u);
  EXPECT_EQ(subquery_wall_clock_base_ms(18), 192u);
}

TEST(SubquerySolverState, PlacementOnTop) {
  // Eleven characters for the eleven syllables of the key set up below; a sentence counts as
  // complete at one character per syllable.
  const std::u16string sentence = u"我们喜欢吃苹果和香蕉啊";
  struct Row {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    std::int32_t top_score;
  };
  // An inserted sentence scores 4096 above the larger of its own 50000 and the current top: a top
  // of 90000 gives 94096, a top of 100 gives 54096. A complete row that is already listed keeps
  // its own score, even a 5 placed above a 900.
  const std::vector<Row> rows = {
      {"already first: untouched",
       {rule_candidate(sentence, 10), rule_candidate(u"我们", 900)},
       {sentence, u"我们"},
       10},
      {"fourth: moved up with its own score",
       {rule_candidate(u"甲", 900), rule_candidate(u"乙", 800), rule_candidate(u"丙", 700), rule_candidate(sentence, 5),
        rule_candidate(u"丁", 600)},
       {sentence, u"甲", u"乙", u"丙", u"丁"},
       5},
      {"a partial with the same text does not count",
       {rule_candidate(u"甲", 900), rule_candidate(sentence, 5, u"a")},
       {sentence, u"甲", sentence},
       50000 + 4096},
      {"absent and scored below the top: inserted above it",
       {rule_candidate(u"甲", 90000)},
       {sentence, u"甲"},
       90000 + 4096},
      {"absent and scored above the top", {rule_candidate(u"甲", 100)}, {sentence, u"甲"}, 50000 + 4096},
  };
  for (const Row& row : rows) {
    TkxLookupFixture f;
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuanchipingguohexiangjiaoa");
    TkxCandidateList list = row.incoming;
    bool placed = false;
    TkxSubquerySolverContext sq(ctx, list, placed);
    place_subquery_sentence(sq, sentence, 50000, u"我们\u0003喜欢");
    EXPECT_TRUE(placed) << row.note;
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note;
    EXPECT_EQ(list.front().score, row.top_score) << row.note;
    // Only an insertion lengthens the list. A row that was moved or left alone keeps the fields it
    // came with, so source, weight flag and path are checked just for new rows.
    const bool inserted = row.expected.size() > row.incoming.size();
    if (inserted) {
      EXPECT_FALSE(list.front().has_dict_weight) << row.note;
      EXPECT_EQ(list.front().source, cs_rule) << row.note;
      EXPECT_EQ(get_candidate_segment_path(f.e(), list.front(), -1), u"我们\u0003喜欢") << row.note;
    }
  }
}

}  // namespace
}  // namespace kx
