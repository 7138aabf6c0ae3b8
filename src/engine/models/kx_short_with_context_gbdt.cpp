/*
 * Binds the generated tables for scoring with context to the shared tree walk.
 */
#include "engine/models/kx_short_with_context_gbdt.h"

namespace kx {

double score_short_with_context_gbdt(const double* features, std::int32_t count) {
  return score_gbdt_tables(kx_short_with_context_tables, features, count);
}

}  // namespace kx
