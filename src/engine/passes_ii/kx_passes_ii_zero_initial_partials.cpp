#include "engine/passes_ii/kx_passes_ii_zero_initial_partials.h"

namespace kx {

void promote_first_syllable_head_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the zero-initial partial passes land: changes nothing.
}

void insert_first_syllable_char_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the zero-initial partial passes land: changes nothing.
}

}  // namespace kx
