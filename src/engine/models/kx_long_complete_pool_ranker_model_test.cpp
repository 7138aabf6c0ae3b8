/*
 * Tests the long final ranker from the numbering of its fields to the order it gives real
 * candidates. Small hand-built tables go through score_long_final_ranker, which walks them plainly
 * because they are not the shipped object, and pin down split direction, behaviour around zero and
 * truncation. The later tests use the shipped tables: one reads traced rows from a fixture and
 * ranks them, the other checks the size of the ensemble.
 */
#include "engine/models/kx_long_complete_pool_ranker_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kx {
namespace {

// Positions in the row that long_final_ranker_values fills; they have to follow any change to its
// list.
constexpr int kLegacyRank = 9;
constexpr int kLegacyTop = 10;
constexpr int kChainScoreGap = 15;
constexpr int kPathSegments = 24;
constexpr int kCharLmScore = 27;

// Tree 1's opening splits as a tree of its own; the leaves the trained model
// would hold are filled with markers.
struct RankerTree1 {
  std::int32_t roots[1] = {0};
  // 0 legacy_rank <= 2.5+, 1 legacy_top <= t0, 2 path_segments <= 2.5+,
  // 3 char_lm_score <= -5110.499999999999, 4 chain_score_gap <= -214989684.99999997
  std::uint8_t feature[5] = {kLegacyRank, kLegacyTop, kPathSegments, kCharLmScore, kChainScoreGap};
  // The thresholds sit between neighbouring integers: 2 goes to the first child and 3 to the
  // second, and a Boolean's 0.0 and 1.0 fall on either side of the tiny second one.
  double threshold[5] = {2.5000000000000004, 1.0000000180025095e-35, 2.5000000000000004, -5110.499999999999,
                         -214989684.99999997};
  // A child of 0 or more is a node index; a negative child c is leaf -c - 1, so -3 means leaf 2.
  std::int32_t next_le[5] = {1, 2, -1, -3, -5};
  std::int32_t next_gt[5] = {4, 3, -2, -4, -6};
  // The six leaves differ, so a score tells which path was taken.
  double leaf[6] = {-0.014199270499826491, 0.001, 0.05528085324397539, 0.06560476923506696, -0.002, -0.003};
  // The tables point into this object's arrays, so it must outlive them. The 28 is one more than
  // the highest feature index used, 27.
  TkxGbdtTables tables() const { return {1, 28, 5, 6, roots, feature, threshold, next_le, next_gt, leaf}; }
};

TEST(LongFinalRanker, FieldsAreNumberedInRecordOrder) {
  TkxLongFinalRankerFeatures f;
  f.candidate_score = -7;
  f.legacy_rank = 3;
  f.legacy_top = true;
  // 2^53 + 1 has no double of its own; it lies halfway between 2^53 and 2^53 + 2 and rounds to the
  // even neighbour, 2^53.
  f.chain_second_stage_score = (std::int64_t{1} << 53) + 1;
  f.chain_score_gap = -214989684;
  f.complete_pool_local_pairwise_score = 42;
  f.complete_pool_edge_model_word_score_mean = -1;
  TkxLongFinalRankerValues v;
  // The marker differs from each value expected below, so an element that was never written fails
  // its check.
  v.fill(-99.0);
  long_final_ranker_values(f, v);
  EXPECT_EQ(v[0], -7.0);
  EXPECT_EQ(v[kLegacyRank], 3.0);
  EXPECT_EQ(v[kLegacyTop], 1.0);
  EXPECT_EQ(v[14], static_cast<double>(std::int64_t{1} << 53)) << "an Int64 goes to the nearest double";
  EXPECT_EQ(v[kChainScoreGap], -214989684.0);
  EXPECT_EQ(v[80], 42.0);
  EXPECT_EQ(v[88], -1.0);
  EXPECT_EQ(v[2], 0.0) << "a false Boolean is 0.0";
}

TEST(LongFinalRanker, TreeOneSplitRules) {
  const RankerTree1 tree;
  const TkxGbdtTables t = tree.tables();
  struct Case {
    const char* name;
    void (*set)(TkxLongFinalRankerFeatures&);
    std::int64_t score;
  };
  const Case cases[] = {
      {"rank 1, top, char LM -5111",
       [](TkxLongFinalRankerFeatures& f) {
         f.legacy_rank = 1;
         f.legacy_top = true;
         // Rank 1 leads to node 1, top to node 3, and -5111 is below the threshold there, which
         // gives leaf 2: 0.0552808532 x 10^8, cut to 5528085.
         f.char_lm_score = -5111;
       },
       5528085},
      {"rank 1, top, char LM -5110",
       [](TkxLongFinalRankerFeatures& f) {
         f.legacy_rank = 1;
         f.legacy_top = true;
         // One more than the case above crosses the threshold and reaches leaf 3. The product is
         // about 6560476.9, so rounding instead of truncating would fail here.
         f.char_lm_score = -5110;
       },
       6560476},
      {"rank 2 takes the first child", [](TkxLongFinalRankerFeatures& f) { f.legacy_rank = 2; }, -1419927},
      {"rank 3 takes the second child",
       [](TkxLongFinalRankerFeatures& f) {
         f.legacy_rank = 3;
         // Rank 3 leads straight to node 4, where this gap is just above the threshold and gives
         // leaf 5. The next case, one lower, gives leaf 4.
         f.chain_score_gap = -214989684;
       },
       -300000},
      {"Int64 gap below the threshold",
       [](TkxLongFinalRankerFeatures& f) {
         f.legacy_rank = 3;
         f.chain_score_gap = -214989685;
       },
       -200000},
      {"false Boolean at t0 goes first",
       [](TkxLongFinalRankerFeatures& f) {
         f.legacy_rank = 1;
         // legacy_top stays false, so node 1 sends 0.0 to node 2, and 3 segments go past 2.5 to
         // leaf 1.
         f.path_segments = 3;
       },
       100000},
      {"every field zero", [](TkxLongFinalRankerFeatures&) {}, -1419927},
  };
  for (const Case& c : cases) {
    TkxLongFinalRankerFeatures f;
    c.set(f);
    EXPECT_EQ(score_long_final_ranker(t, f), c.score) << c.name;
  }
}

TEST(LongFinalRanker, ZeroSplitsOnIntegers) {
  // One split on candidate_score at +t0 or -t0.
  const std::int32_t roots[] = {0};
  const std::uint8_t feature[] = {0};
  // Not const, because the loop below rewrites it and the tables in t read it through their
  // pointer.
  double threshold[] = {1.0000000180025095e-35};
  const std::int32_t next_le[] = {-1};
  const std::int32_t next_gt[] = {-2};
  const double leaf[] = {-0.01, 0.01};
  const TkxGbdtTables t{1, 1, 1, 2, roots, feature, threshold, next_le, next_gt, leaf};
  struct Case {
    double threshold;
    std::int32_t value;
    std::int64_t score;
  };
  // 0 lies between the two thresholds, so it takes the first leaf under +t0 and the second under
  // -t0; -1 and 1 go the same way under both.
  const Case cases[] = {
      {1.0000000180025095e-35, 0, -1000000},  {-1.0000000180025095e-35, 0, 1000000},
      {1.0000000180025095e-35, -1, -1000000}, {-1.0000000180025095e-35, -1, -1000000},
      {1.0000000180025095e-35, 1, 1000000},   {-1.0000000180025095e-35, 1, 1000000},
  };
  for (const Case& c : cases) {
    threshold[0] = c.threshold;
    TkxLongFinalRankerFeatures f;
    f.candidate_score = c.value;
    EXPECT_EQ(score_long_final_ranker(t, f), c.score) << c.threshold << " " << c.value;
  }
}

TEST(LongFinalRanker, ProductTruncatesTowardZero) {
  // Negative roots make each tree a bare leaf, leaf 0 and leaf 1, so the sum is a + b. The node
  // arrays hold one unused element because C++ has no arrays of length zero.
  const std::int32_t roots[] = {-1, -2};
  const std::uint8_t feature[] = {0};
  const double threshold[] = {0.0};
  const std::int32_t next[] = {-1};
  struct Case {
    double a, b;
    std::int64_t score;
  };
  // -1.29e-7 x 1e8 is about -12.9; 0.99e-8 x 1e8 about 0.99.
  const Case cases[] = {{-1.29e-7, 0.0, -12}, {0.99e-8, 0.0, 0}, {1.29e-7, 0.0, 12}, {-0.99e-8, 0.0, 0}};
  for (const Case& c : cases) {
    const double leaf[] = {c.a, c.b};
    const TkxGbdtTables t{2, 1, 0, 2, roots, feature, threshold, next, next, leaf};
    EXPECT_EQ(score_long_final_ranker(t, TkxLongFinalRankerFeatures{}), c.score) << c.a;
  }
}

TEST(LongFinalRanker, ShippedRankerPutsTheExpectedSentenceFirst) {
  // The engine's own candidates for woxihuanchipingguo at its last key, as
  // the conversion benchmark traced them (--trace-models): two rankings of
  // the long pool. In the order they came in, 我喜欢持平过 leads; the trained
  // trees must put 我喜欢吃苹果, which the character LM prefers, first in both.
  std::ifstream in(std::string(KX_TEST_DATA_DIR) + "/train/trace_woxihuanchipingguo.tsv");
  ASSERT_TRUE(in) << "fixture missing";
  std::string line;
  std::getline(in, line);  // header
  // Maps a ranking's identifier to its candidates' texts and scores, kept in file order so that
  // the first entry is the incoming leader.
  std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> calls;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream cells_in(line);
    for (std::string cell; std::getline(cells_in, cell, '\t');) cells.push_back(cell);
    // Seven leading cells come before the features; stopping on any other count keeps cells[7 + i]
    // within bounds.
    ASSERT_EQ(cells.size(), 7u + kx_long_final_ranker_field_count);
    TkxLongFinalRankerValues values;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::strtod(cells[7 + i].c_str(), nullptr);
    // The fixture holds finished rows, not feature records, so the test sums them directly and
    // repeats the scaling and truncation itself.
    const double sum = sum_tree_ensemble(kx_long_final_ranker_tables, values.data());
    calls[cells[2]].emplace_back(cells[4], static_cast<std::int64_t>(sum * kx_long_final_ranker_scale));
  }
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& [call, candidates] : calls) {
    ASSERT_GT(candidates.size(), 10u);
    // Guards the test's point: if the right sentence already came first, a ranker that changed
    // nothing would pass.
    EXPECT_EQ(candidates[0].first, "我喜欢持平过") << "the given order leads with the wrong sentence";
    // max_element returns the first of equal maxima, so a tie goes to the candidate that came
    // earlier.
    const auto best = std::max_element(candidates.begin(), candidates.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(best->first, "我喜欢吃苹果") << "call " << call;
  }
}

TEST(LongFinalRanker, ShippedRankerIsTheFullEnsemble) {
  EXPECT_EQ(kx_long_final_ranker_tables.tree_count, 471);
  // 471 x 30 is 14130 splits; a binary tree with 30 splits has 31 leaves.
  EXPECT_EQ(kx_long_final_ranker_tables.node_count, 471 * 30);
}

}  // namespace
}  // namespace kx
