#include "engine/passes_iii/kx_passes_iii_oracle.h"

namespace kx {

void promote_oracle_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the oracle promotions land: changes nothing.
}

void promote_exact_oracle_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the oracle promotions land: changes nothing.
}

bool promote_top_oracle_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the oracle promotions land: finds nothing.
  return false;
}

bool promote_strict_oracle_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the oracle promotions land: finds nothing.
  return false;
}

}  // namespace kx
