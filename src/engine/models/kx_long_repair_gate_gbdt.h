#pragma once
// Gradient-boosted scorer of the visible local repair: a rewrite is accepted when the sum is 0.0 or more.
// Its tables are generated into kx_long_repair_gate_gbdt_data.cpp by
// tools/model_tables/generate_model_tables.py, which also writes their
// declaration, kx_long_repair_gate_gbdt_data.h.
#include <cstdint>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_long_repair_gate_gbdt_data.h"

namespace kx {

// The features the caller passes; the tables' minimum equals it.
inline constexpr std::int32_t kx_long_repair_gate_feature_count = 23;

// The plain sum of one leaf per tree; 0.0 when fewer than the minimum
// features are passed.
double score_long_repair_gate(const double* features, std::int32_t count);

}  // namespace kx
