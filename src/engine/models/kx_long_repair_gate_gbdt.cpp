#include "engine/models/kx_long_repair_gate_gbdt.h"

namespace kx {

double score_long_repair_gate(const double* features, std::int32_t count) {
  return score_gbdt_tables(kx_long_repair_gate_tables, features, count);
}

}  // namespace kx
