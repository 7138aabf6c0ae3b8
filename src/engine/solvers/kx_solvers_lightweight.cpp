#include "engine/solvers/kx_solvers_lightweight.h"

namespace kx {

bool build_lightweight_sentence_candidates(TkxCandidateBuildContext& /*ctx*/, const std::u16string& /*key*/,
                                           TkxCandidateList& /*out*/) {
  // Stand-in until the lightweight sentence solver lands: finds nothing.
  return false;
}

}  // namespace kx
