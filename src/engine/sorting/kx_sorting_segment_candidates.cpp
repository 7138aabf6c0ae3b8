#include "engine/sorting/kx_sorting_segment_candidates.h"

namespace kx {

bool build_segment_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*out*/, bool /*wide_prefixes*/,
                              std::uint64_t& /*out_path_ms*/, bool /*zero_initial_split*/) {
  // Stand-in until the segment-candidate builder lands: finds nothing.
  return false;
}

void analyze_three_syllable_partials(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the segment-candidate builder lands: changes nothing.
}

}  // namespace kx
