#pragma once
// The exact chunk-chain search of long keys.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Keys of 5+ syllables: the exact chunk-chain winner promoted to the top
// (an 8+-syllable list whose top is an exact chain left alone without
// force_search; the fast switches admit the fast DP for 21+ syllables).
void ensure_best_exact_chunk_chain_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                              bool force_search, bool fast_dp,
                                                              bool incremental_fast_dp);

}  // namespace kx
