#include "engine/passes_ii/kx_passes_ii_typo_prefix.h"

namespace kx {

bool build_typo_prefix_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/, bool /*normalized_only*/,
                                 bool /*allow_single*/) {
  // Stand-in until the typo prefix builders land: finds nothing.
  return false;
}

bool build_typo_relaxed_prefix_candidate(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                         TkxCandidate& /*out*/) {
  // Stand-in until the typo prefix builders land: finds nothing.
  return false;
}

}  // namespace kx
