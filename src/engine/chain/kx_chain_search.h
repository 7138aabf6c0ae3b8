#pragma once
// The exact chunk-chain search of long keys.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys of 5+ syllables: the best whole-key reading made of exact
// dictionary chunks is placed in the list and moved to the top when it
// deserves to be. Keys of 6 to 40 syllables take the fast chunk-chain search
// first; a miss on a key of at most 20 syllables falls back to the lattice.
// force_search skips the checks of the visible top and the direct
// acceptance; the two repair switches say whether the best fast reading may
// be repaired (tail-only when only allow_tail_repair is set).
void ensure_best_exact_chunk_chain_complete_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                              bool force_search, bool allow_full_repair,
                                                              bool allow_tail_repair);

}  // namespace kx
