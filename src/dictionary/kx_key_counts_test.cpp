/*
 * Compares TkxKeyCounts with a std::unordered_map fed the same keys, on chosen edge cases and then
 * on random tallies. After each batch expect_counts_match compares the sizes, the count of each
 * reference key and the answers to extra probes.
 */
#include "dictionary/kx_key_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace kx {
namespace {

// The hash map the counts replaced, as the typed-run memory used it.
using TkxReferenceCounts = std::unordered_map<std::uint64_t, std::int32_t>;

// Uses find because operator[] would insert the probed key and spoil later size comparisons.
std::int32_t reference_count(const TkxReferenceCounts& reference, std::uint64_t key) {
  const auto it = reference.find(key);
  return it != reference.end() ? it->second : 0;
}

// Equal sizes together with a match for each reference key leave no room for stray keys in counts.
void expect_counts_match(const TkxKeyCounts& counts, const TkxReferenceCounts& reference,
                         const std::vector<std::uint64_t>& probes) {
  ASSERT_EQ(counts.size(), reference.size());
  for (const auto& [key, count] : reference) ASSERT_EQ(counts.count(key), count) << key;
  for (std::uint64_t key : probes) ASSERT_EQ(counts.count(key), reference_count(reference, key)) << key;
}

TEST(TkxKeyCountsTest, CountsAsTheHashMapDid) {
  struct TkxCase {
    const char* name;
    std::vector<std::uint64_t> added;
    std::vector<std::uint64_t> probes;
  };
  // Packed units as the typed-run memory makes them, key 0, the largest key,
  // keys that differ in one high bit, and more keys than the first arrays hold.
  std::vector<std::uint64_t> many;
  // A thousand distinct keys make the arrays grow from 256 slots to 2048, since 1024 slots take at
  // most 768 keys.
  for (std::uint64_t k = 1; k <= 1000; ++k) many.push_back(0x4E00 | (k << 16));
  // Every third key is added again, so 334 of them end at a count of 2.
  for (std::uint64_t k = 1; k <= 1000; k += 3) many.push_back(0x4E00 | (k << 16));
  const std::vector<TkxCase> cases = {
      {"nothing added", {}, {0, 1, 0x4E004E01}},
      {"one key once", {0x4E004E01}, {0x4E004E02, 0x4E01, 0}},
      {"one key three times", {0x4E01, 0x4E01, 0x4E01}, {0x4E02}},
      {"key 0 and its neighbours", {0, 0, 1, 0xFFFFFFFFFFFFFFFFULL}, {2, 0xFFFFFFFFFFFFFFFEULL}},
      {"keys one high bit apart", {1ULL << 63, (1ULL << 63) | 1, 1ULL << 62, 1ULL << 63}, {1ULL << 61}},
      {"four units", {0x9FFF9FFF9FFF9FFFULL, 0x340034003400ULL, 0x9FFF9FFF9FFF9FFFULL}, {0x9FFF9FFF9FFFULL}},
      {"past the first arrays", many, {0x4E00, 0x4E00 | (1001ULL << 16)}},
  };
  for (const TkxCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkxKeyCounts counts;
    TkxReferenceCounts reference;
    for (std::uint64_t key : c.added) {
      counts.add_one(key);
      ++reference[key];
    }
    expect_counts_match(counts, reference, c.probes);
  }
}

TEST(TkxKeyCountsTest, RandomTalliesEmptiedWholeMatchTheHashMap) {
  // The fixed seed gives the same keys on every run.
  std::mt19937_64 random(64);
  TkxKeyCounts counts;
  TkxReferenceCounts reference;
  std::vector<std::uint64_t> probes;
  for (int round = 0; round < 3; ++round) {
    // Few distinct keys in the first round (many repeats), many in the last.
    const std::uint64_t distinct = round == 0 ? 50 : round == 1 ? 5000 : 60000;
    for (int i = 0; i < 40000; ++i) {
      const std::uint64_t key = 0x34003400ULL + random() % distinct * 0x10001ULL;
      counts.add_one(key);
      ++reference[key];
      // Added keys lie multiples of 0x10001 apart, so key + 1 is never one of them and must count
      // 0.
      if (i % 97 == 0) probes.push_back(key + 1);
    }
    expect_counts_match(counts, reference, probes);
    // A slot takes 12 bytes, and the arrays double only when more than 3/4 would be used, so the
    // slots stay below about twice 4/3 of the keys; 256 allows for the first arrays.
    EXPECT_LE(counts.capacity_bytes(), 12 * 2 * (4 * reference.size() / 3 + 256));
    counts.clear();
    reference.clear();
    EXPECT_EQ(counts.capacity_bytes(), 0U);
    // The same object serves the next round, so nothing of this one may survive clear().
    expect_counts_match(counts, reference, probes);
  }
}

}  // namespace
}  // namespace kx
