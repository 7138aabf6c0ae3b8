#include "engine/passes_i/kx_passes_i_four_syllable.h"

namespace kx {

void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxStringArray& /*syllables*/,
                                             TkxCandidateList& /*list*/) {
  // Stand-in until the four-syllable passes land: changes nothing.
}

void filter_four_syllable_split_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the four-syllable passes land: changes nothing.
}

void drop_unsupported_four_syllable_partials(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the four-syllable passes land: changes nothing.
}

void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the four-syllable passes land: changes nothing.
}

}  // namespace kx
