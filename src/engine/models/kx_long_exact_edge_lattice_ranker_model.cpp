/*
 * Turns one edge, a query key with a text, into 14 numbers and sums a tree ensemble over them.
 * Seeded 64-bit hashes of the pair, the key and the text find rows in three sorted tables; the row
 * numbers pick counts from parallel arrays, which join the edge's rank, weights, scores and
 * position as features. Each score also goes to the model trace. The memo sits in front of the
 * shipped model and holds sums for two generations, which its user advances with next_generation.
 */
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/models/kx_model_trace.h"

namespace kx {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
constexpr std::uint64_t kBasisMask = 0x14650FB0739D0383ull;

// Each UTF-16 unit goes in as two bytes, low byte first, xor before multiply, whatever the byte
// order of the machine. Stored hashes match only while this order holds: U+0100 feeds 00 then 01,
// U+0001 feeds 01 then 00, and the two hash apart.
std::uint64_t hash_units(std::uint64_t h, std::u16string_view text) {
  for (const char16_t c : text) {
    h ^= static_cast<std::uint64_t>(c & 0xFF);
    h *= kFnvPrime;
    h ^= static_cast<std::uint64_t>(c >> 8);
    h *= kFnvPrime;
  }
  return h;
}

// -1 for an empty table, which makes find_hash_index return before it reads a key.
std::int32_t high_index(std::span<const std::uint64_t> keys) { return static_cast<std::int32_t>(keys.size()) - 1; }

}  // namespace

std::uint64_t hash_text_seeded(std::uint64_t seed, std::u16string_view text) {
  return hash_units(seed ^ kBasisMask, text);
}

// The state runs on through left, separator and right, so the result equals the hash of the joined
// text without building it. The separator keeps ("ab", "c") and ("a", "bc") from feeding the same
// units.
std::uint64_t hash_text_pair_seeded(std::uint64_t seed, std::u16string_view left, char16_t separator,
                                    std::u16string_view right) {
  std::uint64_t h = hash_units(seed ^ kBasisMask, left);
  h = hash_units(h, std::u16string_view(&separator, 1));
  return hash_units(h, right);
}

// The keys must ascend as unsigned values. With keys {3, 10, 20} and key 5, mid 1 holds 10 and hi
// drops to 0, then mid 0 holds 3 and lo rises to 1; the range is empty and the result is -1.
std::int32_t find_hash_index(const std::uint64_t* keys, std::int32_t high_index, std::uint64_t key) {
  std::int32_t lo = 0;
  std::int32_t hi = high_index;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    if (keys[mid] == key) return mid;
    if (keys[mid] < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

void build_exact_edge_features(const TkxExactEdgeCountTables& tables, std::u16string_view query_key,
                               std::u16string_view text, std::int32_t chunk_units, std::int32_t exact_rank,
                               std::int32_t raw_weight, std::int32_t top_weight, std::int32_t score,
                               std::int32_t edge_score, std::int32_t position, std::int32_t input_syllable_count,
                               bool baseline_option, TkxExactEdgeFeatures& features) {
  features.fill(0.0);
  std::int64_t c = 0;
  std::int64_t t = 0;
  std::int64_t k = 0;
  std::int64_t x = 0;
  const std::int32_t pair_row =
      find_hash_index(tables.pair_hashes.data(), high_index(tables.pair_hashes),
                      hash_text_pair_seeded(kx_exact_edge_pair_seed, query_key, kx_exact_edge_pair_separator, text));
  // A missing pair leaves c and t at 0, so the share in feature 11 becomes 0.0 instead of a
  // division by zero.
  if (pair_row >= 0) {
    c = tables.pair_counts[pair_row];
    t = tables.pair_totals[pair_row];
  }
  const std::int32_t key_row = find_hash_index(tables.key_hashes.data(), high_index(tables.key_hashes),
                                               hash_text_seeded(kx_exact_edge_key_seed, query_key));
  if (key_row >= 0) k = tables.key_counts[key_row];
  const std::int32_t text_row = find_hash_index(tables.text_hashes.data(), high_index(tables.text_hashes),
                                                hash_text_seeded(kx_exact_edge_text_seed, text));
  if (text_row >= 0) x = tables.text_counts[text_row];

  const std::int64_t top = top_weight >= 1 ? top_weight : 1;
  const std::int64_t n = input_syllable_count >= 1 ? input_syllable_count : 1;
  // Differences in 64 bits: Integer inputs at the ends of their range must
  // not wrap.
  const std::int64_t weight_gap = std::max<std::int64_t>(static_cast<std::int64_t>(top_weight) - raw_weight, 0);
  const std::int64_t rest = std::max<std::int64_t>(n - position - chunk_units, 0);
  features[0] = chunk_units;
  features[1] = std::min(exact_rank, 32);
  features[2] = std::log(static_cast<double>(std::max(raw_weight, 0)) + 1.0);
  // Keeps the sign of raw_weight, unlike feature 2: -50 of 100 gives -0.5 here and log(0 + 1) = 0
  // there.
  features[3] = static_cast<double>(raw_weight) / static_cast<double>(top);
  features[4] = std::log(static_cast<double>(weight_gap) + 1.0);
  features[5] = score / 10000.0;
  features[6] = edge_score / 10000.0;
  features[7] = static_cast<double>(position) / static_cast<double>(n);
  features[8] = static_cast<double>(rest) / static_cast<double>(n);
  features[9] = baseline_option ? 1.0 : 0.0;
  features[10] = std::log(static_cast<double>(c) + 1.0);
  features[11] = t > 0 ? static_cast<double>(c) / static_cast<double>(t) : 0.0;
  features[12] = std::log(static_cast<double>(k) + 1.0);
  features[13] = std::log(static_cast<double>(x) + 1.0);
}

void build_exact_edge_features(std::u16string_view query_key, std::u16string_view text, std::int32_t chunk_units,
                               std::int32_t exact_rank, std::int32_t raw_weight, std::int32_t top_weight,
                               std::int32_t score, std::int32_t edge_score, std::int32_t position,
                               std::int32_t input_syllable_count, bool baseline_option,
                               TkxExactEdgeFeatures& features) {
  build_exact_edge_features(kx_exact_edge_count_tables, query_key, text, chunk_units, exact_rank, raw_weight,
                            top_weight, score, edge_score, position, input_syllable_count, baseline_option, features);
}

double score_exact_edge_model(const TkxGbdtTables& tables, const TkxExactEdgeFeatures& features) {
  // The shipped tables are walked in their packed form, built on first use.
  static const TkxGbdtPackedTables shipped(kx_exact_edge_tables);
  // The address, not the content, selects the packed walk, so a copy of the shipped tables takes
  // the generic one.
  const double sum =
      &tables == &kx_exact_edge_tables ? shipped.sum(features.data()) : sum_tree_ensemble(tables, features.data());
  trace_model_call(TkxTracedModel::exact_edge, features.data(), static_cast<std::int32_t>(features.size()), sum, 0);
  return sum;
}

double score_exact_edge_model(const TkxExactEdgeFeatures& features) {
  return score_exact_edge_model(kx_exact_edge_tables, features);
}

std::size_t TkxExactEdgeScoreMemo::THash::operator()(const TkxExactEdgeFeatures& features) const noexcept {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const double value : features) {
    // 0.0 and -0.0 compare equal but differ in their bits; keys that compare equal must hash
    // alike, so both are hashed as 0.0.
    const double folded = value == 0.0 ? 0.0 : value;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &folded, sizeof bits);
    h = (h ^ bits) * kFnvPrime;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

double TkxExactEdgeScoreMemo::score(const TkxExactEdgeFeatures& features) {
  if (const auto held = m_current.find(features); held != m_current.end()) {
    trace_model_call(TkxTracedModel::exact_edge, features.data(), static_cast<std::int32_t>(features.size()),
                     held->second, 0);
    return held->second;
  }
  if (const auto earlier = m_previous.find(features); earlier != m_previous.end()) {
    const double sum = earlier->second;
    // Copied forward so that a sum still in use outlives the next switch.
    m_current.emplace(features, sum);
    trace_model_call(TkxTracedModel::exact_edge, features.data(), static_cast<std::int32_t>(features.size()), sum, 0);
    return sum;
  }
  // The walk traces itself, unlike the two hits above. On a NaN it throws before anything is
  // stored.
  const double sum = score_exact_edge_model(features);
  m_current.emplace(features, sum);
  return sum;
}

void TkxExactEdgeScoreMemo::next_generation() {
  // An idle generation changes nothing; without this return, two switches in a row would drop
  // every held sum.
  if (m_current.empty()) return;
  m_previous = std::move(m_current);
  m_current = TScores{};
}

void TkxExactEdgeScoreMemo::clear() {
  m_current = TScores{};
  m_previous = TScores{};
}

}  // namespace kx
