#include "engine/passes_i/kx_passes_i_path_rescoring.h"

namespace kx {

void rank_single_chars_by_segment_context(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path rescoring passes land: changes nothing.
}

void penalize_boundary_shifted_paths(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path rescoring passes land: changes nothing.
}

void reward_long_segment_paths(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the path rescoring passes land: changes nothing.
}

}  // namespace kx
