#include "engine/models/kx_gbdt_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/models/kx_long_choice_gate_gbdt.h"
#include "engine/models/kx_long_choice_gbdt.h"
#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_long_repair_gate_gbdt.h"
#include "engine/models/kx_one_key_completion_gbdt.h"
#include "engine/models/kx_short_context_detail_gbdt.h"
#include "engine/models/kx_short_context_gbdt.h"
#include "engine/models/kx_short_with_context_gbdt.h"
#include "engine/models/kx_tab_continuation_gbdt.h"
#include "engine/models/testing/kx_xgb_fixture_tables.h"

namespace kx {
namespace {

// Three trees: a lone leaf, one split on feature 0, a lone leaf.
struct LoneLeafTrees {
  std::int32_t roots[3] = {-1, 0, -4};
  std::uint8_t feature[1] = {0};
  double threshold[1] = {0.0};
  std::int32_t next_le[1] = {-2};
  std::int32_t next_gt[1] = {-3};
  double leaf[4] = {0.1, 0.2, -5.0, 0.3};
  std::int32_t lone_root[1] = {-1};
  TkxGbdtTables tables() const { return {3, 1, 1, 4, roots, feature, threshold, next_le, next_gt, leaf}; }
  // The first tree alone: one lone leaf.
  TkxGbdtTables lone() const { return {1, 1, 0, 1, lone_root, feature, threshold, next_le, next_gt, leaf}; }
};

// The first tree of the repair gate as a model of its own (K = 6), read by a
// 23-feature scorer.
struct RepairGateTree0 {
  std::int32_t roots[1] = {0};
  std::uint8_t feature[6] = {1, 1, 12, 2, 1, 12};
  double threshold[6] = {1.017621994018555,    -2.057979583740234, 123.50000000000001,
                         -0.20480811595916745, 5.095211029052735,  137.50000000000003};
  std::int32_t next_le[6] = {1, -1, 3, -2, 5, -5};
  std::int32_t next_gt[6] = {4, 2, -4, -3, -7, -6};
  double leaf[7] = {-0.009268610124951254, 0.0384051165180048,  0.10127655636335431, -0.022028919840064415,
                    0.13247974838928786,   0.03026068353508734, 0.17049293755267741};
  TkxGbdtTables tables() const { return {1, 23, 6, 7, roots, feature, threshold, next_le, next_gt, leaf}; }
};

std::vector<double> features_with(std::initializer_list<std::pair<int, double>> values) {
  std::vector<double> f(23, 0.0);
  for (const auto& [i, v] : values) f[i] = v;
  return f;
}

TEST(GbdtTables, RepairGateFirstTreeReachesTheStatedLeaves) {
  const RepairGateTree0 tree;
  const TkxGbdtTables t = tree.tables();
  struct Case {
    std::vector<double> features;
    double expected;
  };
  const Case cases[] = {
      // Equal to the root's threshold goes left: nodes 0, 1, 2, 3, leaf 2.
      {features_with({{1, 1.017621994018555}}), 0.10127655636335431},
      // Nodes 0, 1, 2 and leaf 3.
      {features_with({{1, 0.0}, {12, 130.0}}), -0.022028919840064415},
      {features_with({{1, -3.0}}), -0.009268610124951254},
      {features_with({{1, 0.0}, {2, 0.5}}), 0.10127655636335431},
      {features_with({{1, 0.0}, {2, -0.20480811595916745}}), 0.0384051165180048},
      {features_with({{1, 2.0}, {12, 137.50000000000003}}), 0.13247974838928786},
      {features_with({{1, 2.0}, {12, 140.0}}), 0.03026068353508734},
      {features_with({{1, 6.0}}), 0.17049293755267741},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(score_gbdt_tables(t, c.features.data(), static_cast<std::int32_t>(c.features.size())), c.expected);
  }
  // The tree alone reads features up to 12: as a model of its own it keeps
  // every invariant with a minimum of 13, and a minimum of 23 is refused.
  TkxGbdtTables alone = t;
  alone.min_feature_count = 13;
  EXPECT_EQ(validate_tree_tables(alone, {6, 13, true}), "");
  EXPECT_NE(validate_tree_tables(t, {6, 23, true}), "");
}

TEST(GbdtTables, CountBelowTheMinimumReadsNothing) {
  const RepairGateTree0 tree;
  const TkxGbdtTables t = tree.tables();
  std::vector<double> nan22(22, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(score_gbdt_tables(t, nullptr, 0), 0.0);
  EXPECT_EQ(score_gbdt_tables(t, nan22.data(), 22), 0.0);
  // A longer vector scores as its first 23 elements.
  std::vector<double> longer = features_with({{1, 6.0}});
  longer.resize(40, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(score_gbdt_tables(t, longer.data(), 40), 0.17049293755267741);
}

TEST(GbdtTables, NanFeatureRaisesInsteadOfChoosingABranch) {
  const RepairGateTree0 tree;
  const TkxGbdtTables t = tree.tables();
  std::vector<double> f = features_with({{1, std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_THROW(score_gbdt_tables(t, f.data(), 23), TkxFloatInvalidOperation);
  // A NaN in an element the path never reads is harmless.
  f = features_with({{1, 6.0}, {2, std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_EQ(score_gbdt_tables(t, f.data(), 23), 0.17049293755267741);
}

TEST(GbdtTables, LoneLeafRootsAndTreeOrderSum) {
  // Three trees: a lone leaf, one split, a lone leaf. The sum starts at 0.0
  // and adds tree 0 first: (0.1 + 0.2) + 0.3 differs from 0.1 + (0.2 + 0.3).
  const LoneLeafTrees trees;
  const TkxGbdtTables t = trees.tables();
  const double zero[] = {0.0};
  const double one[] = {1.0};
  EXPECT_EQ(score_gbdt_tables(t, zero, 1), (0.1 + 0.2) + 0.3);
  EXPECT_NE(score_gbdt_tables(t, zero, 1), 0.1 + (0.2 + 0.3));
  EXPECT_EQ(score_gbdt_tables(t, one, 1), (0.1 + -5.0) + 0.3);
  // A lone leaf never reads a feature, even a NaN one.
  const TkxGbdtTables lone = trees.lone();
  const double nan[] = {std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(score_gbdt_tables(lone, nan, 1), 0.1);
}

// A two-split tree template that tests break one field at a time.
struct SmallModel {
  std::int32_t roots[2] = {0, 2};
  std::uint8_t feature[4] = {0, 1, 2, 0};
  double threshold[4] = {0.5, 1.5, 2.5, 3.5};
  std::int32_t next_le[4] = {-1, -2, 3, -4};
  std::int32_t next_gt[4] = {1, -3, -6, -5};
  double leaf[6] = {1, 2, 3, 4, 5, 6};
  TkxGbdtTables tables() const { return {2, 3, 4, 6, roots, feature, threshold, next_le, next_gt, leaf}; }
};

TEST(GbdtTables, ValidationFindsEachBrokenInvariant) {
  EXPECT_EQ(validate_tree_tables(SmallModel{}.tables(), {2, 3, true}), "");
  EXPECT_EQ(validate_tree_tables(SmallModel{}.tables(), {2, 3, true, TkxThresholdForm::any_finite, 2}), "");
  struct Case {
    const char* name;
    void (*breakit)(SmallModel&);
    TkxTreeShape shape;
  };
  const Case cases[] = {
      {"root elsewhere", [](SmallModel& m) { m.roots[1] = 3; }, {2, 3, true}},
      {"children swapped out of pre-order",
       [](SmallModel& m) {
         m.next_le[2] = -4;
         m.next_gt[2] = 3;
       },
       {2, 3, true}},
      {"leaves out of order",
       [](SmallModel& m) {
         m.next_le[1] = -3;
         m.next_gt[1] = -2;
       },
       {2, 3, true}},
      {"unreachable split", [](SmallModel& m) { m.next_gt[0] = -2; }, {2, 3, true}},
      {"feature not below the minimum", [](SmallModel& m) { m.feature[3] = 3; }, {2, 3, true}},
      {"minimum above the highest feature plus one", [](SmallModel& m) { m.feature[2] = 1; }, {2, 3, true}},
      {"minimum differs from the caller's count", [](SmallModel&) {}, {2, 4, true}},
      {"NaN threshold", [](SmallModel& m) { m.threshold[1] = std::nan(""); }, {2, 3, true}},
      {"infinite leaf", [](SmallModel& m) { m.leaf[5] = INFINITY; }, {2, 3, true}},
      {"plain thresholds where integral splits are required",
       [](SmallModel&) {},
       {2, 3, true, TkxThresholdForm::integral_splits}},
      {"link into the next tree", [](SmallModel& m) { m.next_gt[0] = 2; }, {2, 3, true}},
      {"a path through more splits than the bound", [](SmallModel&) {}, {2, 3, true, TkxThresholdForm::any_finite, 1}},
  };
  for (const Case& c : cases) {
    SmallModel m;
    c.breakit(m);
    EXPECT_NE(validate_tree_tables(m.tables(), c.shape), "") << c.name;
  }
}

TEST(GbdtTables, IntegralSplitForms) {
  SmallModel m;
  const TkxTreeShape integral{2, 3, true, TkxThresholdForm::integral_splits};
  const double good[][4] = {
      {1.5000000000000002, 2.5000000000000004, 5.500000000000001, -5110.499999999999},
      {kx_zero_split_threshold, -kx_zero_split_threshold, 6015.000000000001, -214989684.99999997},
      {123.50000000000001, 137.50000000000003, 0.5000000000000001, 1.0000000000000002},
  };
  for (const auto& row : good) {
    std::copy(std::begin(row), std::end(row), m.threshold);
    EXPECT_EQ(validate_tree_tables(m.tables(), integral), "") << row[0];
  }
  for (const double bad : {2.5, 6015.0, 0.0, 1.017621994018555, 2.5000000000000009}) {
    SmallModel b;
    b.threshold[1] = bad;
    EXPECT_NE(validate_tree_tables(b.tables(), integral), "") << bad;
  }
}

TEST(GbdtTables, EveryShippedModelKeepsItsInvariants) {
  struct Case {
    const char* name;
    const TkxGbdtTables& tables;
    TkxTreeShape shape;
  };
  const Case cases[] = {
      {"one-key completion", kx_one_key_completion_tables, {14, kx_one_key_completion_feature_count, true}},
      {"tab continuation", kx_tab_continuation_tables, {6, kx_tab_continuation_feature_count, true}},
      {"short context", kx_short_context_tables, {14, kx_short_context_feature_count, true}},
      {"long choice", kx_long_choice_tables, {14, kx_long_choice_feature_count, true}},
      {"short context detail", kx_short_context_detail_tables, {22, kx_short_context_detail_feature_count, true}},
      {"short with context", kx_short_with_context_tables, {22, kx_short_with_context_feature_count, true}},
      {"repair gate", kx_long_repair_gate_tables, {6, kx_long_repair_gate_feature_count, true}},
      {"long top gate", kx_long_choice_gate_tables, {6, kx_long_choice_gate_feature_count, true}},
      // Their trees' longest paths pass at most 8 and 17 splits.
      {"exact edge", kx_exact_edge_tables, {30, 14, false, TkxThresholdForm::any_finite, 8}},
      {"long final ranker",
       kx_long_final_ranker_tables,
       {30, kx_long_final_ranker_field_count, false, TkxThresholdForm::integral_splits, 17}},
  };
  for (const Case& c : cases) EXPECT_EQ(validate_tree_tables(c.tables, c.shape), "") << c.name;
}

TEST(GbdtTables, ScorersBindTheirOwnTablesAndTestTheCount) {
  struct Case {
    const char* name;
    double (*scorer)(const double*, std::int32_t);
    const TkxGbdtTables& tables;
    std::int32_t count;
  };
  const Case cases[] = {
      {"one-key completion", score_one_key_completion_gbdt, kx_one_key_completion_tables, 22},
      {"tab continuation", score_tab_continuation_gbdt, kx_tab_continuation_tables, 25},
      {"short context", score_short_context_gbdt, kx_short_context_tables, 28},
      {"long choice", score_long_choice_gbdt, kx_long_choice_tables, 49},
      {"short context detail", score_short_context_detail_gbdt, kx_short_context_detail_tables, 36},
      {"short with context", score_short_with_context_gbdt, kx_short_with_context_tables, 28},
      {"repair gate", score_long_repair_gate, kx_long_repair_gate_tables, 23},
  };
  for (const Case& c : cases) {
    std::vector<double> f(static_cast<std::size_t>(c.count), 1.0);
    EXPECT_EQ(c.scorer(f.data(), c.count), sum_tree_ensemble(c.tables, f.data())) << c.name;
    EXPECT_EQ(c.scorer(f.data(), c.count - 1), 0.0) << c.name;
  }
  // The long top gate takes its whole feature array and the tables to walk.
  TkxLongChoiceGateFeatures g;
  g.fill(1.0);
  EXPECT_EQ(score_long_choice_gate(g), sum_tree_ensemble(kx_long_choice_gate_tables, g.data()));
}

TEST(GbdtTables, ConvertedXgboostModelsSumAsTheirPythonWalk) {
  // Two small XGBoost models converted by tools/train/xgb_to_dump.py; the
  // rows sit on and around every split condition, where float32(x) < c and
  // x <= T must agree, and the expected sums come from walking the XGBoost
  // JSON itself. Equal means bit for bit.
  struct Case {
    const char* name;
    const TkxGbdtTables& tables;
    TkxTreeShape shape;
    const double* rows;
    std::int32_t width;
    std::int32_t row_count;
    const double* sums;
  };
  const Case cases[] = {
      {"integral ranker",
       testing::xgb_integral_ranker_tables,
       {6, testing::xgb_integral_ranker_width, false, TkxThresholdForm::integral_splits},
       testing::xgb_integral_ranker_rows,
       testing::xgb_integral_ranker_width,
       testing::xgb_integral_ranker_row_count,
       testing::xgb_integral_ranker_sums},
      {"logistic",
       testing::xgb_logistic_tables,
       {6, testing::xgb_logistic_width, false},
       testing::xgb_logistic_rows,
       testing::xgb_logistic_width,
       testing::xgb_logistic_row_count,
       testing::xgb_logistic_sums},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_tree_tables(c.tables, c.shape), "") << c.name;
    ASSERT_GT(c.row_count, 100) << c.name;
    for (std::int32_t r = 0; r < c.row_count; ++r) {
      const double sum = sum_tree_ensemble(c.tables, c.rows + static_cast<std::ptrdiff_t>(r) * c.width);
      EXPECT_EQ(sum, c.sums[r]) << c.name << " row " << r;
    }
  }
}

TEST(GbdtTables, PackedWalkSumsBitForBitAsThePlainWalk) {
  // Rows of values on, just below and just above the thresholds the trees
  // compare, mixed with plain values, so that every branch of every split
  // is taken by some row; equal means bit for bit.
  struct Case {
    const char* name;
    const TkxGbdtTables& tables;
    std::int32_t width;
  };
  const Case cases[] = {
      {"long final ranker", kx_long_final_ranker_tables, kx_long_final_ranker_field_count},
      {"exact edge", kx_exact_edge_tables, 14},
      {"one-key completion", kx_one_key_completion_tables, kx_one_key_completion_feature_count},
      {"integral ranker", testing::xgb_integral_ranker_tables, testing::xgb_integral_ranker_width},
  };
  for (const Case& c : cases) {
    const TkxGbdtPackedTables packed(c.tables);
    ASSERT_TRUE(packed.packed()) << c.name;
    std::vector<std::vector<double>> by_feature(static_cast<std::size_t>(c.width));
    for (std::int32_t i = 0; i < c.tables.node_count; ++i) {
      const double t = c.tables.threshold[i];
      by_feature[c.tables.feature[i]].insert(by_feature[c.tables.feature[i]].end(),
                                             {t, std::nextafter(t, -INFINITY), std::nextafter(t, INFINITY)});
    }
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    std::vector<std::vector<double>> rows(400, std::vector<double>(static_cast<std::size_t>(c.width)));
    std::vector<double> plain_sums;
    std::int32_t differing_sums = 0;
    double previous = 0.0;
    for (std::vector<double>& row : rows) {
      for (std::size_t f = 0; f < row.size(); ++f) {
        const std::vector<double>& near = by_feature[f];
        row[f] =
            near.empty() || next() % 5 == 0 ? static_cast<double>(next() % 2001) - 1000.0 : near[next() % near.size()];
      }
      const double plain = sum_tree_ensemble(c.tables, row.data());
      EXPECT_EQ(packed.sum(row.data()), plain) << c.name << " row " << plain_sums.size();
      plain_sums.push_back(plain);
      if (plain != previous) ++differing_sums;
      previous = plain;
    }
    // The rows reach many different leaves, not one path over and over.
    EXPECT_GT(differing_sums, 300) << c.name;
    // Summed side by side, in groups of four and the rest one by one: the
    // same sums, whatever the count.
    std::vector<const double*> pointers;
    for (const std::vector<double>& row : rows) pointers.push_back(row.data());
    for (const std::size_t count : {std::size_t{400}, std::size_t{7}, std::size_t{2}, std::size_t{0}}) {
      std::vector<double> sums(count, -1.0);
      ASSERT_TRUE(packed.sum_each(pointers.data(), count, sums.data())) << c.name;
      for (std::size_t r = 0; r < count; ++r) EXPECT_EQ(sums[r], plain_sums[r]) << c.name << " row " << r;
    }
  }
  // The converted XGBoost rows keep the sums of the model's own walk.
  const TkxGbdtPackedTables logistic(testing::xgb_logistic_tables);
  for (std::int32_t r = 0; r < testing::xgb_logistic_row_count; ++r) {
    EXPECT_EQ(logistic.sum(testing::xgb_logistic_rows + static_cast<std::ptrdiff_t>(r) * testing::xgb_logistic_width),
              testing::xgb_logistic_sums[r])
        << "row " << r;
  }
}

TEST(GbdtTables, PackedWalkRaisesOnlyWhereThePathReadsANan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RepairGateTree0 tree;
  const TkxGbdtPackedTables gate(tree.tables());
  EXPECT_THROW(gate.sum(features_with({{1, nan}}).data()), TkxFloatInvalidOperation);
  EXPECT_THROW(gate.sum(features_with({{1, 2.0}, {12, nan}}).data()), TkxFloatInvalidOperation);
  // A NaN the path never reads (feature 2 on the right of the root, and
  // feature 22, which no split reads) is harmless.
  EXPECT_EQ(gate.sum(features_with({{1, 6.0}, {2, nan}, {22, nan}}).data()), 0.17049293755267741);
  EXPECT_EQ(gate.sum(features_with({{22, nan}}).data()), sum_tree_ensemble(tree.tables(), features_with({}).data()));

  // Side by side, one row with a NaN a split may read leaves every sum to
  // the walk one by one (which raises where the path reads it), and writes
  // nothing.
  const std::vector<double> good = features_with({{1, 6.0}});
  const std::vector<double> bad = features_with({{1, nan}});
  const double* rows[] = {good.data(), good.data(), good.data(), good.data(), bad.data()};
  double sums[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};
  EXPECT_FALSE(gate.sum_each(rows, 5, sums));
  EXPECT_EQ(sums[0], -1.0);
  EXPECT_TRUE(gate.sum_each(rows, 4, sums));
  EXPECT_EQ(sums[3], gate.sum(good.data()));

  // Lone leaves read nothing and the sum adds tree 0 first.
  const LoneLeafTrees trees;
  const TkxGbdtPackedTables three(trees.tables());
  const double zero[] = {0.0};
  EXPECT_EQ(three.sum(zero), (0.1 + 0.2) + 0.3);
  const TkxGbdtPackedTables lone(trees.lone());
  const double nan_row[] = {nan};
  EXPECT_EQ(lone.sum(nan_row), 0.1);
  EXPECT_THROW(three.sum(nan_row), TkxFloatInvalidOperation);

  // A split that reads a feature at or past the minimum: the scan for NaN
  // does not cover it, so that walk keeps testing every split.
  const std::uint8_t past_feature[] = {2};
  TkxGbdtTables past_tables = trees.tables();
  past_tables.feature = past_feature;
  const TkxGbdtPackedTables past(past_tables);
  const double past_row[] = {0.0, 0.0, nan};
  EXPECT_THROW(past.sum(past_row), TkxFloatInvalidOperation);
  const double past_ok[] = {nan, nan, 1.0};
  EXPECT_EQ(past.sum(past_ok), (0.1 + -5.0) + 0.3);
}

TEST(GbdtTables, SideBySideWalksStayOnTheLeafTheyReach) {
  // A walk that reached its leaf goes on stepping while the others finish:
  // infinite values, read on the leaf's own record as on any split, must not
  // move it, and a lone-leaf root must be summed as it is.
  const double inf = std::numeric_limits<double>::infinity();
  const double huge = std::numeric_limits<double>::max();
  const LoneLeafTrees trees;
  const TkxGbdtPackedTables three(trees.tables());
  const double values[] = {inf, -inf, 0.0, huge, -huge, 1.0, -0.0};
  const double low = (0.1 + 0.2) + 0.3;
  const double high = (0.1 + -5.0) + 0.3;
  const double expected[] = {high, low, low, high, low, high, low};
  const double* rows[7];
  for (std::size_t i = 0; i < 7; ++i) rows[i] = &values[i];
  double sums[7] = {};
  ASSERT_TRUE(three.sum_each(rows, 7, sums));
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(sums[i], expected[i]) << "row " << i;

  // The shipped ranker on rows of extreme values beside plain ones: each
  // group of four mixes short and long paths.
  const std::int32_t width = kx_long_final_ranker_field_count;
  const TkxGbdtPackedTables ranker(kx_long_final_ranker_tables);
  const double fills[] = {inf, -inf, huge, -huge, 0.0, 1.0, 0.5, -1.0};
  std::vector<std::vector<double>> table;
  for (const double a : fills) {
    for (const double b : fills) {
      std::vector<double> row(static_cast<std::size_t>(width));
      for (std::size_t f = 0; f < row.size(); ++f) row[f] = f % 3 == 0 ? a : (f % 3 == 1 ? b : 2.0);
      table.push_back(row);
    }
  }
  std::vector<const double*> pointers;
  for (const std::vector<double>& row : table) pointers.push_back(row.data());
  std::vector<double> ranker_sums(table.size(), -1.0);
  ASSERT_TRUE(ranker.sum_each(pointers.data(), pointers.size(), ranker_sums.data()));
  for (std::size_t r = 0; r < table.size(); ++r) {
    EXPECT_EQ(ranker_sums[r], sum_tree_ensemble(kx_long_final_ranker_tables, table[r].data())) << "row " << r;
  }
}

TEST(GbdtTables, PackedWalkKeepsTablesWhoseLinksDoNotFitItsRecord) {
  // A link is kept as 16 times its number in 24 bits beside the feature
  // number, so a leaf number past 2^19 does not fit: such tables are walked
  // as they are (the far leaf is never reached here).
  const std::int32_t roots[] = {0};
  const std::uint8_t feature[] = {0};
  const double threshold[] = {0.5};
  const std::int32_t next_le[] = {-1};
  const std::int32_t next_gt[] = {-(1 << 19) - 1};
  const double leaf[] = {0.25};
  const TkxGbdtTables far{1, 1, 1, 1 << 24, roots, feature, threshold, next_le, next_gt, leaf};
  const TkxGbdtPackedTables packed(far);
  EXPECT_FALSE(packed.packed());
  const double row[] = {0.0};
  EXPECT_EQ(packed.sum(row), 0.25);
  const double nan_row[] = {std::numeric_limits<double>::quiet_NaN()};
  EXPECT_THROW(packed.sum(nan_row), TkxFloatInvalidOperation);
}

}  // namespace
}  // namespace kx
