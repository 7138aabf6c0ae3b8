/*
 * Tests the edge retention score by building feature vectors and full scores from compact input
 * records. The cases cover worked examples, the floors on rank, units, weight gap and remaining
 * syllables, rounding of halves, and inputs at the ends of the 32-bit range. Comparisons are
 * exact, so a reordered calculation can show up as a failure.
 */
#include "engine/models/kx_long_edge_retention_model.h"

#include <gtest/gtest.h>

#include <limits>

namespace kx {
namespace {

// The members follow the parameter order of the scoring functions, which the unnamed brace lists
// below rely on.
struct Inputs {
  std::int32_t exact_rank, raw_weight, top_weight, score, chunk_units, position, input_syllable_count;
  bool source_user;
};

TkxLongEdgeRetentionFeatures build(const Inputs& in) {
  TkxLongEdgeRetentionFeatures f{};
  // The marker exposes any element the builder leaves unwritten, which zeros would hide.
  f.fill(-99.0);
  build_edge_retention_features(in.exact_rank, in.raw_weight, in.top_weight, in.score, in.chunk_units, in.position,
                                in.input_syllable_count, in.source_user, f);
  return f;
}

std::int64_t score(const Inputs& in) {
  return compute_edge_retention_score(in.exact_rank, in.raw_weight, in.top_weight, in.score, in.chunk_units,
                                      in.position, in.input_syllable_count, in.source_user);
}

TEST(EdgeRetention, WorkedVectorAndScores) {
  const Inputs second{2, 5000, 8000, 20000, 3, 2, 10, false};
  const TkxLongEdgeRetentionFeatures f = build(second);
  const double expected[13] = {1, 0, 5, 8, 3, 2, 3, 9, 0.5, 0.2, 0, 5000.0 / 3.0 / 1000.0, 1};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(f[i], expected[i]) << i;
  struct Case {
    Inputs in;
    std::int64_t score;
  };
  // The second case has no gaps: 184000 + 2500 + 5700 - 49 + 24000 = 216151. The third has a
  // negative score, which takes off 375.
  const Case cases[] = {
      {second, 88465},
      {{1, 8000, 8000, 20000, 3, 0, 10, true}, 216151},
      {{3, 1234, 5678, -3000, 4, 5, 12, false}, -16698},
  };
  for (const Case& c : cases) EXPECT_EQ(score(c.in), c.score) << c.in.exact_rank;
}

TEST(EdgeRetention, EdgeCasesOfTheVector) {
  // Rank 0 or below: no gap and no top flag.
  for (const std::int32_t rank : {0, -3}) {
    const TkxLongEdgeRetentionFeatures f = build({rank, 100, 100, 0, 2, 0, 4, false});
    EXPECT_EQ(f[0], 0.0);
    EXPECT_EQ(f[1], 0.0);
  }
  const TkxLongEdgeRetentionFeatures top = build({1, 100, 100, 0, 2, 0, 4, false});
  EXPECT_EQ(top[0], 0.0);
  EXPECT_EQ(top[1], 1.0);
  // chunk_units 0 or below counts as 1.
  for (const std::int32_t units : {0, -2}) {
    // With units taken as 1, syllables 4 - 1 - 1 leave 2, hence 0.2, and the per-unit values equal
    // the plain ones, 3 and 2.
    const TkxLongEdgeRetentionFeatures f = build({1, 3000, 5000, 0, units, 1, 4, false});
    EXPECT_EQ(f[6], 1.0);
    EXPECT_EQ(f[7], 1.0);
    EXPECT_EQ(f[8], 0.2);
    EXPECT_EQ(f[11], 3.0);
    EXPECT_EQ(f[12], 2.0);
  }
  // Top weight below the raw weight: no gap.
  const TkxLongEdgeRetentionFeatures below = build({1, 5000, 3000, 0, 2, 0, 4, false});
  EXPECT_EQ(below[4], 0.0);
  EXPECT_EQ(below[12], 0.0);
  // A chunk reaching or passing the end of the query: nothing after it.
  EXPECT_EQ(build({1, 1, 1, 0, 3, 7, 10, false})[8], 0.0);
  // Here 10 - 7 - 5 is -2, which is floored at 0 instead of earning the chunk a bonus.
  EXPECT_EQ(build({1, 1, 1, 0, 5, 7, 10, false})[8], 0.0);
  EXPECT_EQ(build({1, 1, 1, 0, 1, 7, 10, true})[10], 1.0);
}

TEST(EdgeRetention, ScoreRoundsHalfToEven) {
  // One character at the end of a one-syllable query adds exactly 1900; the
  // score's share (score / 10000 x 1250) supplies the half.
  struct Case {
    std::int32_t score;
    std::int64_t expected;
  };
  // Halves go to the even neighbour: 1900.5 falls to 1900 while 1897.5 rises to 1898, so rounding
  // every half up or every half down would fail.
  const Case cases[] = {
      {4, 1900},        // 1900.5
      {-20, 1898},      // 1897.5
      {707724, 90366},  // 90365.5
      {12, 1902},       // 1.4999999999999998 + 1900 rounds to 1901.5 in the sum
  };
  // Rank 1, zero weights and nothing after the chunk cancel the other terms, leaving 1900 for the
  // one unit plus the score's share.
  for (const Case& c : cases) EXPECT_EQ(score({1, 0, 0, c.score, 1, 0, 1, false}), c.expected) << c.score;
}

TEST(EdgeRetention, ExtremeInputsDoNotWrapAndClampToTheIntegerRange) {
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  // The weight gap is 2^32 - 1, beyond 32 bits, and rank minus 1 would fall below the lowest
  // 32-bit value.
  const TkxLongEdgeRetentionFeatures f = build({lo, lo, hi, 0, 1, 0, 1, false});
  EXPECT_EQ(f[0], 0.0);
  // Converting hi to double first keeps the expected value itself from overflowing.
  EXPECT_EQ(f[4], (static_cast<double>(hi) - lo) / 1000.0);
  EXPECT_EQ(clamp_edge_retention_score(5'000'000'000), hi);
  EXPECT_EQ(clamp_edge_retention_score(-5'000'000'000), lo);
  // A score already in range passes through unchanged.
  EXPECT_EQ(clamp_edge_retention_score(-16698), -16698);
}

}  // namespace
}  // namespace kx
