#include "engine/models/kx_model_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/testing/kx_test_trees.h"

namespace kx {
namespace {

struct TkxRecordedCall {
  TkxTracedModel model;
  std::u16string text;
  std::int32_t candidate;
  std::vector<double> values;
  double sum;
  std::int64_t score;
};

class TkxRecordingTrace final : public IkxModelTrace {
 public:
  void model_called(const TkxModelTraceCall& c) override {
    calls.push_back({c.model, std::u16string(c.text), c.candidate, std::vector<double>(c.values, c.values + c.count),
                     c.sum, c.score});
  }
  std::vector<TkxRecordedCall> calls;
};

class ModelTrace : public ::testing::Test {
 protected:
  void SetUp() override { set_model_trace(&trace); }
  void TearDown() override { set_model_trace(nullptr); }
  TkxRecordingTrace trace;
};

TEST_F(ModelTrace, RankerTraceIsTheWalkedInputAndItsScore) {
  // Trees over three fields of different kinds, so a value taken from the
  // wrong field or converted differently changes the sum.
  testing::TkxTestTrees trees;
  trees.add_split(9, 2.5000000000000004, 0.25, -0.125);       // legacy_rank
  trees.add_split(27, -5110.499999999999, -0.5, 0.0625);      // char_lm_score
  trees.add_split(15, -214989684.99999997, 0.03125, -0.015625);  // chain_score_gap (Int64)
  testing::TkxTestTrees padded = trees;
  padded.add_split(kx_long_final_ranker_field_count - 1, 0.5, 0.0, 0.0);
  const TkxGbdtTables tables = padded.tables();

  struct Row {
    const char16_t* text;
    std::int32_t legacy_rank;
    std::int32_t char_lm_score;
    std::int64_t chain_score_gap;
  };
  const Row rows[] = {{u"我喜欢吃苹果", 1, -5200, -300000000}, {u"我喜欢持平过", 3, -5000, 5}, {u"", 2, -5111, 0}};
  std::vector<std::int64_t> returned;
  for (std::int32_t i = 0; i < 3; ++i) {
    TkxLongFinalRankerFeatures f;
    f.legacy_rank = rows[i].legacy_rank;
    f.char_lm_score = rows[i].char_lm_score;
    f.chain_score_gap = rows[i].chain_score_gap;
    f.legacy_top = i == 0;
    const TkxModelTraceLabel label(rows[i].text, i);
    returned.push_back(score_long_final_ranker(tables, f));
  }
  ASSERT_EQ(trace.calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const TkxRecordedCall& c = trace.calls[i];
    EXPECT_EQ(c.model, TkxTracedModel::long_final_ranker);
    EXPECT_EQ(c.text, rows[i].text);
    EXPECT_EQ(c.candidate, static_cast<std::int32_t>(i));
    ASSERT_EQ(c.values.size(), static_cast<std::size_t>(kx_long_final_ranker_field_count));
    EXPECT_EQ(c.values[9], rows[i].legacy_rank);
    EXPECT_EQ(c.values[10], i == 0 ? 1.0 : 0.0);
    // Walking the traced values again gives the traced sum and score.
    EXPECT_EQ(sum_tree_ensemble(tables, c.values.data()), c.sum);
    EXPECT_EQ(c.score, returned[i]);
    EXPECT_EQ(static_cast<std::int64_t>(c.sum * kx_long_final_ranker_scale), c.score);
  }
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
  EXPECT_EQ(c.sum, score);
}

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

TEST(ModelTraceOff, ScoresWithoutATraceReportNothing) {
  TkxRecordingTrace trace;
  set_model_trace(&trace);
  set_model_trace(nullptr);
  TkxExactEdgeFeatures f{};
  score_exact_edge_model(f);
  score_long_final_ranker(TkxLongFinalRankerFeatures{});
  EXPECT_TRUE(trace.calls.empty());
}

}  // namespace
}  // namespace kx
