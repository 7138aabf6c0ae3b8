#include "engine/passes_iii/kx_passes_iii_three_syllable.h"

namespace kx {

void promote_three_syllable_head_tail(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the three-syllable passes land: changes nothing.
}

void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& /*ctx*/,
                                                                           TkxCandidateList& /*list*/) {
  // Stand-in until the three-syllable passes land: changes nothing.
}

}  // namespace kx
