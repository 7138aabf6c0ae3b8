#include "engine/sorting/kx_sorting_candidate_sort.h"

namespace kx {

void sort_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the candidate sort lands: changes nothing.
}

std::u16string function_word_char_of_syllable(TkxCandidateBuildContext& /*ctx*/,
                                              const std::u16string& /*syllable*/) {
  // Stand-in until the candidate sort lands: finds nothing.
  return {};
}

}  // namespace kx
