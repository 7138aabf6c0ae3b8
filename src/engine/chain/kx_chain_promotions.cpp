#include "engine/chain/kx_chain_promotions.h"

namespace kx {

void ensure_full_exact_chain_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the chain promotions land: changes nothing.
}

bool ensure_single_char_chain_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the chain promotions land: finds nothing.
  return false;
}

void promote_best_complete_long_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the chain promotions land: changes nothing.
}

void ensure_chain_prefix_candidate_visible(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the chain promotions land: changes nothing.
}

}  // namespace kx
