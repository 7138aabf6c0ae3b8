#include "engine/chain/kx_chain_builders.h"

namespace kx {

bool build_light_chain_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                 std::u16string& /*out_path*/) {
  // Stand-in until the chain builders land: finds nothing.
  return false;
}

bool build_head_tail_chain_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                     const TkxCandidate& /*candidate*/, TkxCandidate& /*out*/,
                                     std::u16string& /*out_path*/) {
  // Stand-in until the chain builders land: finds nothing.
  return false;
}

bool choose_better_segmented_chain_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                             const TkxCandidate& /*candidate*/, const std::u16string& /*path*/,
                                             TkxCandidate& /*out*/, std::u16string& /*out_path*/) {
  // Stand-in until the chain builders land: finds nothing.
  return false;
}

void complete_chain_with_exact_tail(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the chain builders land: changes nothing.
}

}  // namespace kx
