#include "engine/chain/kx_chain_builders.h"

namespace kx {

bool build_dictionary_chain_candidate(TkxCandidateBuildContext& /*ctx*/, TkxCandidate& /*out*/,
                                      std::u16string& /*out_path*/) {
  // Stand-in until the chain builders land: finds nothing.
  return false;
}

}  // namespace kx
