#include "engine/solvers/kx_solvers_oracle.h"

namespace kx {

bool build_strict_chunk_oracle_sentence_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                                   TkxCandidateList& /*out*/) {
  // Stand-in until the strict chunk oracle lands: finds nothing.
  return false;
}

}  // namespace kx
