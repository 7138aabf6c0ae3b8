#pragma once
// Gradient-boosted scorer of the short first-page rerank without left context: a candidate's base score.
// Its tables are generated into kx_short_context_gbdt_data.cpp by
// tools/model_tables/generate_model_tables.py, which also writes their
// declaration, kx_short_context_gbdt_data.h.
#include <cstdint>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_short_context_gbdt_data.h"

namespace kx {

// The features the caller passes; the tables' minimum equals it.
inline constexpr std::int32_t kx_short_context_feature_count = 28;

// The plain sum of one leaf per tree; 0.0 when fewer than the minimum
// features are passed.
double score_short_context_gbdt(const double* features, std::int32_t count);

}  // namespace kx
