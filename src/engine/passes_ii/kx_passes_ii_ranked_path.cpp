#include "engine/passes_ii/kx_passes_ii_ranked_path.h"

namespace kx {

bool extend_last_ranked_path(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                             std::u16string& /*out_path*/) {
  // Stand-in until the ranked-path passes land: finds nothing.
  return false;
}

bool validate_ranked_path(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*text*/,
                          const std::u16string& /*path*/) {
  // Stand-in until the ranked-path passes land: finds nothing.
  return false;
}

bool revalidate_ranked_direction_path(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/,
                                      const std::u16string& /*path*/, TkxCandidate& /*out*/,
                                      std::u16string& /*out_path*/) {
  // Stand-in until the ranked-path passes land: finds nothing.
  return false;
}

}  // namespace kx
