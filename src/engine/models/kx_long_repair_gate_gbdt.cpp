/*
 * Sums the repair gate's generated trees over one feature vector and reports the sum to the model
 * trace before returning it.
 */
#include "engine/models/kx_long_repair_gate_gbdt.h"

#include "engine/models/kx_model_trace.h"

namespace kx {

double score_long_repair_gate(const double* features, std::int32_t count) {
  const double sum = score_gbdt_tables(kx_long_repair_gate_tables, features, count);
  trace_model_call(TkxTracedModel::long_repair_gate, features, count, sum, 0);
  return sum;
}

}  // namespace kx
