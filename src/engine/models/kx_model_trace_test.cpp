/*
 * Checks that a score call hands the installed trace the very values the trees walked, the sum
 * they gave and the label in force on the thread. The fixture installs a recording trace around
 * each of its tests. A test then scores hand-built trees or the built-in models, and compares the
 * recorded calls with the returned results or walks the recorded values a second time. Where a
 * chooser is under test, a fake character LM answers from tables, so the inputs are known in
 * advance.
 */
#include "engine/models/kx_model_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/models/kx_char_lm.h"
#include "engine/models/kx_char_lm_continuation.h"
#include "engine/models/kx_char_lm_short.h"
#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_long_repair_gate_gbdt.h"
#include "engine/models/testing/kx_fake_char_lm.h"
#include "engine/models/testing/kx_test_trees.h"

namespace kx {
namespace {

// Owns copies of the texts and values, because the traced call carries only views and a pointer,
// while the tests read the record after the score calls have returned and their labels are gone.
struct TkxRecordedCall {
  TkxTracedModel model;
  std::u16string text;
  std::u16string detail;
  std::int32_t candidate;
  std::vector<double> values;
  double sum;
  std::int64_t score;
};

class TkxRecordingTrace final : public IkxModelTrace {
 public:
  void model_called(const TkxModelTraceCall& c) override {
    // The range constructor copies count doubles starting at values, so the size of the recorded
    // vector is itself evidence of how many features were passed. Nothing guards calls with a
    // lock, so this recorder is for scoring on one thread.
    calls.push_back({c.model, std::u16string(c.text), std::u16string(c.detail), c.candidate,
                     std::vector<double>(c.values, c.values + c.count), c.sum, c.score});
  }
  std::vector<TkxRecordedCall> calls;
};

class ModelTrace : public ::testing::Test {
 protected:
  void SetUp() override { set_model_trace(&trace); }
  // The installed pointer is process-wide and refers to a member of the fixture, so it has to be
  // removed before the fixture is destroyed, or a later score would call a dead object.
  void TearDown() override { set_model_trace(nullptr); }
  TkxRecordingTrace trace;
};

TEST_F(ModelTrace, RankerTraceIsTheWalkedInputAndItsScore) {
  // Trees over three fields of different kinds, so a value taken from the
  // wrong field or converted differently changes the sum.
  testing::TkxTestTrees trees;
  // The thresholds lie between the values of the rows below: rank 1 and 2 fall under 2.5 and 3
  // above it, -5200 and -5111 fall under -5110.5 and -5000 above it, and only the gap of
  // -300000000 falls under the third.
  trees.add_split(9, 2.5000000000000004, 0.25, -0.125);          // legacy_rank
  trees.add_split(27, -5110.499999999999, -0.5, 0.0625);         // char_lm_score
  trees.add_split(15, -214989684.99999997, 0.03125, -0.015625);  // chain_score_gap (Int64)
  testing::TkxTestTrees padded = trees;
  // Both leaves are 0.0, so this tree leaves the sum alone; it is there to make the tables refer
  // to the last field of the vector as well.
  padded.add_split(kx_long_final_ranker_field_count - 1, 0.5, 0.0, 0.0);
  const TkxGbdtTables tables = padded.tables();

  struct Row {
    const char16_t* text;
    std::int32_t legacy_rank;
    std::int32_t char_lm_score;
    std::int64_t chain_score_gap;
  };
  // The first row is below all three thresholds and the second above all three. The third has an
  // empty text, which is still a label, with number 2.
  const Row rows[] = {{u"我喜欢吃苹果", 1, -5200, -300000000}, {u"我喜欢持平过", 3, -5000, 5}, {u"", 2, -5111, 0}};
  std::vector<std::int64_t> returned;
  for (std::int32_t i = 0; i < 3; ++i) {
    TkxLongFinalRankerFeatures f;
    f.legacy_rank = rows[i].legacy_rank;
    f.char_lm_score = rows[i].char_lm_score;
    f.chain_score_gap = rows[i].chain_score_gap;
    // Only the first row sets this flag, and the check of values[10] reads it back as 1.0 there
    // and 0.0 for the others, which covers the conversion of a bool.
    f.legacy_top = i == 0;
    // The label has to be alive while the score is computed; declared in the loop body, it ends
    // with the iteration and the next row gets its own.
    const TkxModelTraceLabel label(rows[i].text, i);
    returned.push_back(score_long_final_ranker(tables, f));
  }
  ASSERT_EQ(trace.calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const TkxRecordedCall& c = trace.calls[i];
    EXPECT_EQ(c.model, TkxTracedModel::long_final_ranker);
    EXPECT_EQ(c.text, rows[i].text);
    EXPECT_EQ(c.candidate, static_cast<std::int32_t>(i));
    // A fatal check, because elements 9 and 10 are read next.
    ASSERT_EQ(c.values.size(), static_cast<std::size_t>(kx_long_final_ranker_field_count));
    EXPECT_EQ(c.values[9], rows[i].legacy_rank);
    EXPECT_EQ(c.values[10], i == 0 ? 1.0 : 0.0);
    // Walking the traced values again gives the traced sum and score.
    EXPECT_EQ(sum_tree_ensemble(tables, c.values.data()), c.sum);
    EXPECT_EQ(c.score, returned[i]);
    // The integer score is the scaled sum with its fraction cut off toward zero, so the same cast
    // is applied here; rounding would differ by one for some sums.
    EXPECT_EQ(static_cast<std::int64_t>(c.sum * kx_long_final_ranker_scale), c.score);
  }
  // The first two rows take opposite sides of every threshold. Equal sums would mean that the
  // trees had not told the rows apart, and the checks above would prove little.
  EXPECT_NE(trace.calls[0].sum, trace.calls[1].sum);
}

TEST_F(ModelTrace, ExactEdgeTraceHoldsTheFeatureVector) {
  TkxExactEdgeFeatures f{};
  build_exact_edge_features(u"woxihuan", u"我喜欢", 3, 2, 5000, 9000, 30000, 88465, 1, 6, true, f);
  double score = 0.0;
  {
    const TkxModelTraceLabel label(u"我喜欢", 1);
    score = score_exact_edge_model(f);
  }
  ASSERT_EQ(trace.calls.size(), 1u);
  const TkxRecordedCall& c = trace.calls[0];
  EXPECT_EQ(c.model, TkxTracedModel::exact_edge);
  EXPECT_EQ(c.text, u"我喜欢");
  EXPECT_EQ(c.candidate, 1);
  EXPECT_EQ(c.values, std::vector<double>(f.begin(), f.end()));
  // This model returns its sum unscaled, so the two doubles are compared for exact equality.
  EXPECT_EQ(c.sum, score);
}

// Each label saves the one before it and puts it back when destroyed. The three calls therefore
// see the inner label, then the outer one again, and at last the empty text and 0.
TEST_F(ModelTrace, LabelsNestAndCallsOutsideOneCarryNone) {
  TkxExactEdgeFeatures f{};
  {
    const TkxModelTraceLabel outer(u"外", 4);
    {
      const TkxModelTraceLabel inner(u"内", 7);
      score_exact_edge_model(f);
    }
    score_exact_edge_model(f);
  }
  score_exact_edge_model(f);
  ASSERT_EQ(trace.calls.size(), 3u);
  EXPECT_EQ(trace.calls[0].text, u"内");
  EXPECT_EQ(trace.calls[0].candidate, 7);
  EXPECT_EQ(trace.calls[1].text, u"外");
  EXPECT_EQ(trace.calls[1].candidate, 4);
  EXPECT_EQ(trace.calls[2].text, u"");
  EXPECT_EQ(trace.calls[2].candidate, 0);
}

// The calls of one model, in order.
std::vector<TkxRecordedCall> calls_of(const std::vector<TkxRecordedCall>& calls, TkxTracedModel model) {
  // Copies the matching calls and keeps their order, so index i is the i-th call of that model
  // even if calls of other models lie between them.
  std::vector<TkxRecordedCall> out;
  for (const TkxRecordedCall& c : calls)
    if (c.model == model) out.push_back(c);
  return out;
}

// Each traced row names its candidate (text, place in the pass) and holds
// the vector the trees walked: walking it again gives the traced sum.
void expect_rows(const std::vector<TkxRecordedCall>& rows, const std::vector<std::u16string>& texts,
                 const TkxGbdtTables& tables, std::size_t value_count) {
  // Fatal, since the loop indexes both lists together. A failed ASSERT leaves only this helper,
  // and the calling test goes on with its next statement.
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].text, texts[i]) << i;
    EXPECT_EQ(rows[i].candidate, static_cast<std::int32_t>(i)) << i;
    ASSERT_EQ(rows[i].values.size(), value_count) << i;
    // Exact equality is intended: the same tables walked over the same doubles must add up to the
    // same bits.
    EXPECT_EQ(score_gbdt_tables(tables, rows[i].values.data(), static_cast<std::int32_t>(value_count)), rows[i].sum)
        << i;
  }
}

TEST_F(ModelTrace, ShortRerankTracesEachPassUnderItsModel) {
  // Trees over a model value, a dictionary value and the last feature, so a
  // vector traced from the wrong place sums differently.
  testing::TkxTestTrees base;
  base.add_split(0, -4.25, 0.25, -0.5);
  base.add_split(9, 1.0, 0.03125, 0.125);
  // Index 27 is the last of the 28 base features, so a vector that is shifted or cut short would
  // be noticed.
  base.add_split(27, -5.0, 0.0625, -0.015625);
  testing::TkxTestTrees detail = base;
  // The detail trees repeat the base trees and add splits on 30 and 35, which lie past the 28 base
  // features; 35 is the last of the 36 values this pass walks.
  detail.add_split(30, 0.375, -0.25, 0.5);
  detail.add_split(35, -0.5, 0.75, 0.0);
  const TkxGbdtTables base_tables = base.tables();
  const TkxGbdtTables detail_tables = detail.tables();
  auto lm = testing::make_fake_char_lm(testing::fclm_plain);
  // Also lists 今, 金 and 今日, which are not candidates but prefixes of them; a text without an entry
  // would be answered with the fake's default of -10.
  const std::pair<const char16_t*, float> free[] = {{u"今天", -4.0f}, {u"今", -2.0f},     {u"金田", -6.0f},
                                                    {u"金", -3.0f},   {u"今日好", -5.0f}, {u"今日", -4.5f}};
  for (const auto& [t, v] : free) {
    lm->logp_of[t] = v;
    // Every text is 0.5 more likely after the context, so 今天 is -4.0 on its own and -3.5 after 我说.
    // That difference shows which pass read which table.
    lm->context_logp_of[{u"我说", t}] = v + 0.5f;
  }
  std::vector<TkxCharLmShortCandidate> candidates(3);
  const char16_t* texts[] = {u"今天", u"金田", u"今日好"};
  for (std::size_t i = 0; i < 3; ++i) {
    candidates[i].text = texts[i];
    candidates[i].position = static_cast<std::int32_t>(i);
    // Weights of 0, 9 and 18 and frequencies of 0, 10 and 20 differ from row to row, so values
    // taken from another candidate give a different vector.
    candidates[i].dict_weight = 9 * static_cast<std::int32_t>(i);
    candidates[i].has_dict_weight = true;
    candidates[i].word_frequency = 10 * static_cast<std::int32_t>(i);
  }
  std::int32_t chosen = -1, second = -1;
  ASSERT_TRUE(choose_short_candidate_with_char_lm(lm, u"我说", candidates, base_tables, base_tables, detail_tables,
                                                  chosen, second));
  const std::vector<std::u16string> expected(std::begin(texts), std::end(texts));
  expect_rows(calls_of(trace.calls, TkxTracedModel::short_context), expected, base_tables, 28);
  expect_rows(calls_of(trace.calls, TkxTracedModel::short_with_context), expected, base_tables, 28);
  expect_rows(calls_of(trace.calls, TkxTracedModel::short_context_detail), expected, detail_tables, 36);
  // The pass with context reads the context's probabilities.
  EXPECT_EQ(calls_of(trace.calls, TkxTracedModel::short_context)[0].values[0], -4.0);
  EXPECT_EQ(calls_of(trace.calls, TkxTracedModel::short_with_context)[0].values[0], -3.5);
}

TEST_F(ModelTrace, OneKeyRerankTracesTheScoredEntriesInScoringOrder) {
  testing::TkxTestTrees trees;
  trees.add_split(0, -2.5, 0.5, -0.25);
  trees.add_split(3, 0.5, -0.125, 0.0625);
  trees.add_split(21, -5.0, 0.03125, 0.25);
  const TkxGbdtTables tables = trees.tables();
  auto lm = testing::make_fake_char_lm(testing::fclm_plain);
  // The gain of 我喜 over 我 is -3.0 - (-2.0) = -1.0, the value expected in feature 21 of the first
  // row.
  lm->logp_of = {{u"我", -2.0f}, {u"我喜", -3.0f}, {u"我喜欢", -5.0f}};
  std::vector<TkxCharLmCompletionCandidate> candidates(3);
  const char16_t* texts[] = {u"我", u"我喜", u"我喜欢"};
  for (std::size_t i = 0; i < 3; ++i) {
    candidates[i].text = texts[i];
    // Pool ranks count from 1, while the candidate number in the trace counts from 0.
    candidates[i].pool_rank = static_cast<std::int32_t>(i) + 1;
  }
  std::int32_t chosen = -1;
  ASSERT_TRUE(choose_one_key_rerank_candidate(lm, u"", candidates, 1, 2, tables, chosen));
  const auto rows = calls_of(trace.calls, TkxTracedModel::one_key_completion);
  expect_rows(rows, {u"我", u"我喜", u"我喜欢"}, tables, 22);
  EXPECT_EQ(rows[1].values[3], 1.0);    // the incumbent
  EXPECT_EQ(rows[0].values[21], -1.0);  // extension gain over 我喜
}

TEST_F(ModelTrace, LongChoiceTracesTheIncumbentFirst) {
  testing::TkxTestTrees trees;
  trees.add_split(0, -20.5, -0.25, 0.5);
  trees.add_split(7, 0.5, 0.0, 0.125);
  trees.add_split(48, 1.0, 0.0625, -0.0625);
  const TkxGbdtTables tables = trees.tables();
  auto lm = testing::make_fake_char_lm(testing::fclm_plain);
  lm->logp_of = {{u"我喜欢吃苹果", -18.0f}, {u"我喜欢持平过", -25.0f}};
  std::vector<TkxCharLmLongCandidate> pool(2);
  // The incumbent named in the call below is the second pool entry, so rows that merely followed
  // the pool would come out in the other order.
  pool[0].text = u"我喜欢持平过";
  pool[0].rank = 1;
  pool[1].text = u"我喜欢吃苹果";
  pool[1].rank = 2;
  std::u16string best, second;
  ASSERT_TRUE(choose_long_candidate_with_char_lm(
      lm, u"", pool, u"我喜欢吃苹果", 6, best, second, [](const std::u16string&) { return 3; }, tables));
  const auto rows = calls_of(trace.calls, TkxTracedModel::long_choice);
  expect_rows(rows, {u"我喜欢吃苹果", u"我喜欢持平过"}, tables, 49);
  EXPECT_EQ(rows[0].values[7], 1.0);
}

TEST_F(ModelTrace, ContinuationTracesTheWholeProposedText) {
  testing::TkxTestTrees trees;
  trees.add_split(4, -3.0, -0.5, 0.25);
  trees.add_split(13, 0.5, 0.125, -0.125);
  trees.add_split(24, 0.5, 0.0625, 0.0);
  const TkxGbdtTables tables = trees.tables();
  auto lm = testing::make_fake_char_lm(testing::fclm_plain);
  lm->logp_of = {{u"我们", -3.0f}, {u"我们的", -4.0f}, {u"我们是", -7.0f}};
  std::vector<TkxCharLmContinuation> items(2);
  items[0].base_text = u"我们";
  items[0].suffix_text = u"是";
  // The tail ranks run against the order of the list. The expected rows follow the list, and each
  // text is base and suffix joined, as 我们 + 是 gives 我们是.
  items[0].tail_rank = 2;
  items[1].base_text = u"我们";
  items[1].suffix_text = u"的";
  items[1].tail_rank = 1;
  TkxCharLmContinuation chosen;
  std::int32_t index = -2;
  double score = 0.0;
  ASSERT_TRUE(kx_char_lm_choose_continuation(lm, u"", items, {u"我们"}, tables, chosen, index, score));
  expect_rows(calls_of(trace.calls, TkxTracedModel::tab_continuation), {u"我们是", u"我们的"}, tables, 25);
}

TEST_F(ModelTrace, RepairGateTraceNamesTheRewriteAndItsDraft) {
  std::vector<double> f(kx_long_repair_gate_feature_count, 0.0);
  // Two values other than zero, so that the comparison with f would notice a vector that was
  // replaced by zeros or shifted.
  f[1] = 1.5;
  f[22] = 1.0;
  double verdict = 0.0;
  {
    const TkxModelTraceLabel label(u"我喜欢吃苹果", 2, u"我喜欢持平过");
    verdict = score_long_repair_gate(f.data(), kx_long_repair_gate_feature_count);
  }
  ASSERT_EQ(trace.calls.size(), 1u);
  const TkxRecordedCall& c = trace.calls[0];
  EXPECT_EQ(c.model, TkxTracedModel::long_repair_gate);
  EXPECT_EQ(c.text, u"我喜欢吃苹果");
  EXPECT_EQ(c.detail, u"我喜欢持平过");
  EXPECT_EQ(c.candidate, 2);
  EXPECT_EQ(c.values, f);
  EXPECT_EQ(c.sum, verdict);
  // The draft names only the call made under its label.
  score_long_repair_gate(f.data(), kx_long_repair_gate_feature_count);
  EXPECT_EQ(trace.calls.back().detail, u"");
}

// Uses no fixture, since that would keep a trace installed. Installing and then removing one shows
// that no scorer goes on using the earlier pointer.
TEST(ModelTraceOff, ScoresWithoutATraceReportNothing) {
  TkxRecordingTrace trace;
  set_model_trace(&trace);
  set_model_trace(nullptr);
  TkxExactEdgeFeatures f{};
  score_exact_edge_model(f);
  score_long_final_ranker(TkxLongFinalRankerFeatures{});
  auto lm = testing::make_fake_char_lm(testing::fclm_plain);
  std::vector<TkxCharLmShortCandidate> candidates(2);
  candidates[0].text = u"今天";
  candidates[1].text = u"金田";
  std::int32_t chosen = -1, second = -1;
  // The choice must still succeed with no trace installed; which candidate wins does not matter
  // here.
  EXPECT_TRUE(choose_short_candidate_with_char_lm(lm, u"", candidates, chosen, second));
  EXPECT_TRUE(trace.calls.empty());
}

}  // namespace
}  // namespace kx
