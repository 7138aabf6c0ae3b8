/*
 * Scores an exact chunk by turning its inputs into 13 scaled features and taking a fixed weighted
 * sum of seven of them. compute_edge_retention_score runs both steps and rounds to 64 bits;
 * limiting the result to 32 bits is a separate call.
 */
#include "engine/models/kx_long_edge_retention_model.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "common/kx_int_math.h"

namespace kx {

namespace {

// Differences of Integer inputs can leave the 32-bit range; they are taken
// in 64 bits so that no input wraps.
std::int64_t positive_gap(std::int64_t a, std::int64_t b) { return std::max<std::int64_t>(a - b, 0); }

}  // namespace

void build_edge_retention_features(std::int32_t exact_rank, std::int32_t raw_weight, std::int32_t top_weight,
                                   std::int32_t score, std::int32_t chunk_units, std::int32_t position,
                                   std::int32_t input_syllable_count, bool source_user,
                                   TkxLongEdgeRetentionFeatures& features) {
  // At least 1, since features 11 and 12 divide by it; in 64 bits, so that u * u cannot overflow.
  const std::int64_t u = chunk_units >= 1 ? chunk_units : 1;
  const double weight_gap = static_cast<double>(positive_gap(top_weight, raw_weight));
  // Ranks of 1 and below all give 0 here; the flag in the next element sets rank 1 apart.
  features[0] = static_cast<double>(positive_gap(exact_rank, 1));
  features[1] = exact_rank == 1 ? 1.0 : 0.0;
  features[2] = raw_weight / 1000.0;
  features[3] = top_weight / 1000.0;
  features[4] = weight_gap / 1000.0;
  features[5] = score / 10000.0;
  features[6] = static_cast<double>(u);
  features[7] = static_cast<double>(u * u);
  // Syllables left after the chunk, in tens: 10 syllables, position 2 and 3 units leave 5, stored
  // as 0.5.
  features[8] = static_cast<double>(positive_gap(static_cast<std::int64_t>(input_syllable_count) - position, u)) / 10.0;
  features[9] = position / 10.0;
  features[10] = source_user ? 1.0 : 0.0;
  features[11] = static_cast<double>(raw_weight) / static_cast<double>(u) / 1000.0;
  features[12] = weight_gap / static_cast<double>(u) / 1000.0;
}

// Keep the order of the terms: floating-point sums depend on it, and a changed last bit can turn a
// half the other way in the rounding.
double edge_retention_linear_score(const TkxLongEdgeRetentionFeatures& features) {
  double s = features[2] * 23000.0;
  s = s - features[4] * 11000.0;
  s = s - features[0] * 1700.0;
  s = s + features[5] * 1250.0;
  s = s + features[6] * 1900.0;
  s = s - features[8] * 70.0;
  s = s + features[10] * 24000.0;
  return s;
}

// For rank 2, weights 5000 and 8000, score 20000, 3 units at position 2 of 10: 115000 - 33000 -
// 1700 + 2500 + 5700 - 35 = 88465.
std::int64_t compute_edge_retention_score(std::int32_t exact_rank, std::int32_t raw_weight, std::int32_t top_weight,
                                          std::int32_t score, std::int32_t chunk_units, std::int32_t position,
                                          std::int32_t input_syllable_count, bool source_user) {
  TkxLongEdgeRetentionFeatures features{};
  build_edge_retention_features(exact_rank, raw_weight, top_weight, score, chunk_units, position, input_syllable_count,
                                source_user, features);
  return round_half_even(edge_retention_linear_score(features));
}

// Out-of-range scores stop at the nearest limit, so 5000000000 becomes 2147483647.
std::int32_t clamp_edge_retention_score(std::int64_t score) { return saturate_int32(score); }

}  // namespace kx
