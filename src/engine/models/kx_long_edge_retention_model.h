#pragma once
// Edge retention score of an exact chunk of a long query: eight facts about
// the chunk turned into a 13-element vector and a fixed linear score over
// seven of its elements, rounded half to even to an Int64.
#include <array>
#include <cstdint>

namespace kx {

using TkxLongEdgeRetentionFeatures = std::array<double, 13>;

void build_edge_retention_features(std::int32_t exact_rank, std::int32_t raw_weight, std::int32_t top_weight,
                                   std::int32_t score, std::int32_t chunk_units, std::int32_t position,
                                   std::int32_t input_syllable_count, bool source_user,
                                   TkxLongEdgeRetentionFeatures& features);

double edge_retention_linear_score(const TkxLongEdgeRetentionFeatures& features);

std::int64_t compute_edge_retention_score(std::int32_t exact_rank, std::int32_t raw_weight, std::int32_t top_weight,
                                          std::int32_t score, std::int32_t chunk_units, std::int32_t position,
                                          std::int32_t input_syllable_count, bool source_user);

// The score limited to the Integer range, as the exact-edge features take it.
std::int32_t clamp_edge_retention_score(std::int64_t score);

}  // namespace kx
