#pragma once
// Gradient-boosted scorer of the long candidate choice: the highest sum is the choice (features 43 to 48 are the word-frequency evidence).
// Its tables are generated into kx_long_choice_gbdt_data.cpp by
// tools/model_tables/generate_model_tables.py, which also writes their
// declaration, kx_long_choice_gbdt_data.h.
#include <cstdint>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_long_choice_gbdt_data.h"

namespace kx {

// The features the caller passes; the tables' minimum equals it.
inline constexpr std::int32_t kx_long_choice_feature_count = 49;

// The plain sum of one leaf per tree; 0.0 when fewer than the minimum
// features are passed.
double score_long_choice_gbdt(const double* features, std::int32_t count);

}  // namespace kx
