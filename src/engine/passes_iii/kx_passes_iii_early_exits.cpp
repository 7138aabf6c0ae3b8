#include "engine/passes_iii/kx_passes_iii_early_exits.h"

namespace kx {

bool try_incremental_early_exit(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*status_name*/,
                                bool /*stable_check*/, std::int32_t /*minimum*/) {
  // Stand-in until the early exits land: finds nothing.
  return false;
}

bool try_incremental_locked_exit(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*status_name*/) {
  // Stand-in until the early exits land: finds nothing.
  return false;
}

bool try_budget_early_exit(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*status_name*/) {
  // Stand-in until the early exits land: finds nothing.
  return false;
}

}  // namespace kx
