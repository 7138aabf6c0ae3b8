#pragma once
// Gradient-boosted gate of the long top pick: the long choice's pick takes the
// top from the sentence the final ranking put there only when the sum is 0.0
// or more (the log-odds that the pick, not the incumbent, is the sentence
// meant). Trained on traces of text the character model never read, so it
// learns how far the model's evidence can be trusted where it is unsure.
// Its tables are generated into kx_long_choice_gate_gbdt_data.cpp by
// tools/model_tables/generate_model_tables.py, which also writes their
// declaration, kx_long_choice_gate_gbdt_data.h.
#include <array>
#include <cstdint>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_long_choice_gate_gbdt_data.h"

namespace kx {

// The features the caller passes; the tables' minimum equals it.
inline constexpr std::int32_t kx_long_choice_gate_feature_count = 43;

using TkxLongChoiceGateFeatures = std::array<double, kx_long_choice_gate_feature_count>;

// The plain sum of one leaf per tree over the given tables (the shipped ones
// by default); 0.0 when fewer than the minimum features are passed. The
// score is handed to the model trace.
double score_long_choice_gate(const TkxLongChoiceGateFeatures& features,
                              const TkxGbdtTables& tables = kx_long_choice_gate_tables);

}  // namespace kx
