#include "engine/passes_ii/kx_passes_ii_safe_fragment.h"

namespace kx {

bool get_safe_initial_fragment_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/) {
  // Stand-in until the safe fragment passes land: finds nothing.
  return false;
}

bool can_defer_to_safe_initial_fragment(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the safe fragment passes land: finds nothing.
  return false;
}

bool build_dangling_initial_prefix_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/) {
  // Stand-in until the safe fragment passes land: finds nothing.
  return false;
}

}  // namespace kx
