#include "engine/passes_iii/kx_passes_iii_list_cleanup.h"

namespace kx {

void reorder_around_single_char_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list clean-up passes land: changes nothing.
}

void drop_commented_duplicates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list clean-up passes land: changes nothing.
}

void complete_leading_prefix_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the list clean-up passes land: changes nothing.
}

}  // namespace kx
