#include "engine/passes_i/kx_passes_i_compositions.h"

namespace kx {

bool compose_single_plus_word_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                        std::u16string& /*out_path*/) {
  // Stand-in until the composition passes land: finds nothing.
  return false;
}

bool compose_word_plus_single_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                        std::u16string& /*out_path*/) {
  // Stand-in until the composition passes land: finds nothing.
  return false;
}

bool compose_exact_piece_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                   std::u16string& /*out_path*/) {
  // Stand-in until the composition passes land: finds nothing.
  return false;
}

bool compose_five_syllable_exact_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                           std::u16string& /*out_path*/, TkxCandidate& /*out_second*/) {
  // Stand-in until the composition passes land: finds nothing.
  return false;
}

void promote_three_syllable_head_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the composition passes land: changes nothing.
}

}  // namespace kx
