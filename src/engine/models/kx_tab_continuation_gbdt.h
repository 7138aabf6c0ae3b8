#pragma once
// Gradient-boosted scorer of the local completion continuation chooser: a continuation's log-odds.
// Its tables are generated into kx_tab_continuation_gbdt_data.cpp by
// tools/model_tables/generate_model_tables.py, which also writes their
// declaration, kx_tab_continuation_gbdt_data.h.
#include <cstdint>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_tab_continuation_gbdt_data.h"

namespace kx {

// The features the caller passes; the tables' minimum equals it.
inline constexpr std::int32_t kx_tab_continuation_feature_count = 25;

// The plain sum of one leaf per tree; 0.0 when fewer than the minimum
// features are passed.
double score_tab_continuation_gbdt(const double* features, std::int32_t count);

}  // namespace kx
