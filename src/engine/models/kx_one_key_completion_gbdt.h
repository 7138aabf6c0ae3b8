#pragma once
// Gradient-boosted scorer of the one-key completion rerank: a candidate's model score, compared across candidates.
// Its tables are generated into kx_one_key_completion_gbdt_data.cpp by
// tools/model_tables/generate_model_tables.py, which also writes their
// declaration, kx_one_key_completion_gbdt_data.h.
#include <cstdint>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_one_key_completion_gbdt_data.h"

namespace kx {

// The features the caller passes; the tables' minimum equals it.
inline constexpr std::int32_t kx_one_key_completion_feature_count = 22;

// The plain sum of one leaf per tree; 0.0 when fewer than the minimum
// features are passed.
double score_one_key_completion_gbdt(const double* features, std::int32_t count);

}  // namespace kx
