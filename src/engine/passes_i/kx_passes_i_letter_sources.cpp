#include "engine/passes_i/kx_passes_i_letter_sources.h"

namespace kx {

bool lookup_swapped_letter_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*text*/,
                                      TkxCandidateList& /*out*/) {
  // Stand-in until the letter sources land: finds nothing.
  return false;
}

bool build_letter_split_sentence_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                            TkxCandidateList& /*out*/) {
  // Stand-in until the letter sources land: finds nothing.
  return false;
}

}  // namespace kx
