#include "engine/passes_ii/kx_passes_ii_apostrophe_boundaries.h"

namespace kx {

void filter_candidates_by_apostrophes(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                                      const TkxCandidateList& /*reference*/) {
  // Stand-in until the apostrophe boundary passes land: changes nothing.
}

bool parse_apostrophe_syllables(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the apostrophe boundary passes land: finds nothing.
  return false;
}

}  // namespace kx
