#pragma once
// Repairs of the best reading of the fast chunk-chain search: the tail
// particle repair (the only one of the tail-only form) and, in the full
// form, three roads tried in order: fragment merge first, prefix shift
// first, and the span split. A repair counts only when it changes the text
// and survives the rejection tests.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_repair_words.h"

namespace kx {

// The last three syllables, led by de or le, read as that particle and the
// best exact word of the last two; the head keeps its segments.
bool repair_particle_tail(TkxChunkChainSearchContext& sc, const TExactChunkChainState& input, TkxReadingPiece& out);

// repaired starts as a copy of input; on success it holds the repaired text
// and path, the input score + 9000 per repair step and the segments left.
bool repair_fast_chunk_chain_result(TkxChunkChainSearchContext& sc, const TExactChunkChainState& input,
                                    TExactChunkChainState& repaired, bool tail_repair_only);

}  // namespace kx
