#include "common/kx_u64_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace kx {
namespace {

TEST(TkxU64MapTest, EmplaceKeepsTheFirstValueAndIndexingOverwrites) {
  TkxU64Map<std::int32_t> map;
  EXPECT_EQ(map.find(7), nullptr);
  EXPECT_TRUE(map.emplace(7, 70).second);
  const auto again = map.emplace(7, 71);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(*again.first, 70);
  map[0] = 5;  // 0 and the all-ones key are keys like any other
  map[~std::uint64_t{0}] = 6;
  map[7] = 72;
  ASSERT_NE(map.find(7), nullptr);
  EXPECT_EQ(*map.find(7), 72);
  EXPECT_EQ(*map.find(0), 5);
  EXPECT_EQ(*map.find(~std::uint64_t{0}), 6);
  EXPECT_EQ(map[8], 0);  // value-initialised
  EXPECT_EQ(map.size(), 4U);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(7), nullptr);
}

// Against the standard map through many growths, with keys that share their
// low bits (packed ids) and random ones.
TEST(TkxU64MapTest, AgreesWithAStandardMapThroughGrowth) {
  TkxU64Map<double> map;
  std::unordered_map<std::uint64_t, double> expected;
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t key = (i % 3 == 0) ? random() : (static_cast<std::uint64_t>(random() % 64) << 32) | (i % 97);
    const double value = static_cast<double>(i);
    const bool stored = map.emplace(key, value).second;
    EXPECT_EQ(stored, expected.emplace(key, value).second);
  }
  EXPECT_EQ(map.size(), expected.size());
  for (const auto& [key, value] : expected) {
    const double* found = map.find(key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, value);
  }
  for (int i = 0; i < 1000; ++i) {
    const std::uint64_t key = random();
    EXPECT_EQ(map.contains(key), expected.count(key) != 0);
  }
}

}  // namespace
}  // namespace kx
