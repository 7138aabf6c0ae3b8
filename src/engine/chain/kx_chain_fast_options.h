#pragma once
// Chunk options of the fast chunk-chain search: for one span of 1 to 5
// syllables, single characters (with the alternative readings of wei and
// yu), a function character before a word, two words read as one chunk, and
// whole-span words, each scored and kept in the span's bounded option list.
#include <cstdint>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// The options of syllables start .. start + length - 1; true when there is one.
bool build_fast_chunk_options(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                              std::vector<TExactChunkChainOption>& options);

}  // namespace kx
