/*
 * Sums the gate's trees over the 43 features and hands the features and the sum to the model trace
 * before returning the sum unchanged.
 */
#include "engine/models/kx_long_choice_gate_gbdt.h"

#include "engine/models/kx_model_trace.h"

namespace kx {

double score_long_choice_gate(const TkxLongChoiceGateFeatures& features, const TkxGbdtTables& tables) {
  const double sum = score_gbdt_tables(tables, features.data(), kx_long_choice_gate_feature_count);
  trace_model_call(TkxTracedModel::long_choice_gate, features.data(), kx_long_choice_gate_feature_count, sum, 0);
  return sum;
}

}  // namespace kx
