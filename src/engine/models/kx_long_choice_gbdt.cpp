/*
 * Binds the shared table walk to the long choice's own tables and traces nothing.
 */
#include "engine/models/kx_long_choice_gbdt.h"

namespace kx {

double score_long_choice_gbdt(const double* features, std::int32_t count) {
  return score_gbdt_tables(kx_long_choice_tables, features, count);
}

}  // namespace kx
