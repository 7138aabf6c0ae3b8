#pragma once
// Beam pruning of the fast chunk-chain search: at the end of every position
// the baseline list is reselected, the beam list is cut to the beam width by
// chain score and character-LM scores (with one pick reserved for a new
// segment shape), and the two are merged into the beam that earlier
// positions extend. While a recall target is set the pruned states can be
// captured as debug rows.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Segment lengths of the path joined with "-" (2-1-3); the text's length
// when the path has no piece.
std::u16string segment_unit_signature(TkxChunkChainSearchContext& sc, const TExactChunkChainState& state);
void reselect_lineage_states(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& baseline,
                             std::int32_t position);
void prune_chain_states(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& states,
                        std::int32_t position, const std::vector<TExactChunkChainState>& baseline, bool expanded);
void merge_lineage_into_beam(TkxChunkChainSearchContext& sc, std::vector<TExactChunkChainState>& beam,
                             const std::vector<TExactChunkChainState>& baseline);

}  // namespace kx
