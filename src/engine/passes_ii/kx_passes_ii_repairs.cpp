#include "engine/passes_ii/kx_passes_ii_repairs.h"

namespace kx {

void apply_exact_window_repair(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the repair passes land: changes nothing.
}

void apply_prefix_repair(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the repair passes land: changes nothing.
}

}  // namespace kx
