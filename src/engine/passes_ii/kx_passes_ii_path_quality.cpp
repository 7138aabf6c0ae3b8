#include "engine/passes_ii/kx_passes_ii_path_quality.h"

namespace kx {

bool is_direction_compound(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*text*/) {
  // Stand-in until the path-quality passes land: finds nothing.
  return false;
}

void promote_measure_word_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path-quality passes land: changes nothing.
}

}  // namespace kx
