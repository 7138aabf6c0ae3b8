#include "engine/chain/kx_chain_search.h"

namespace kx {

void ensure_best_exact_chunk_chain_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                              TkxCandidateList& /*list*/, bool /*force_search*/,
                                                              bool /*fast_dp*/, bool /*incremental_fast_dp*/) {
  // Stand-in until the chunk-chain search lands: changes nothing.
}

}  // namespace kx
