/*
 * Binds the generated one-key completion tables to the shared tree walk.
 */
#include "engine/models/kx_one_key_completion_gbdt.h"

namespace kx {

double score_one_key_completion_gbdt(const double* features, std::int32_t count) {
  return score_gbdt_tables(kx_one_key_completion_tables, features, count);
}

}  // namespace kx
