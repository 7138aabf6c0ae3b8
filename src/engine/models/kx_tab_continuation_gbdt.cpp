/*
 * Binds the generated tab continuation tables to the shared tree walk.
 */
#include "engine/models/kx_tab_continuation_gbdt.h"

namespace kx {

double score_tab_continuation_gbdt(const double* features, std::int32_t count) {
  return score_gbdt_tables(kx_tab_continuation_tables, features, count);
}

}  // namespace kx
