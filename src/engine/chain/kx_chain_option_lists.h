#pragma once
// Option lists of the fast chunk-chain search: the bounded, ordered list of a
// span's chunk options, and the two learned edge models attached to the
// direct exact words of a finished list. In the expanded (debug) beam mode
// the list keeps the plain best list as its baseline and appends every other
// direct exact option after it.
#include <cstdint>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Texts and paths both equal, ignoring ASCII case.
bool is_same_chunk_option(const TExactChunkChainOption& a, const TExactChunkChainOption& b);
// Adds a copy of option to the list of the span starting at syllable start;
// baseline is the span's working list for the expanded mode.
void add_chunk_option(TkxChunkChainSearchContext& sc, std::int32_t start, std::vector<TExactChunkChainOption>& options,
                      std::vector<TExactChunkChainOption>& baseline, TExactChunkChainOption option);
// Retention and exact-edge model scores of the non-user direct exact words
// of 3 or more characters with a recorded rank.
void score_exact_edge_options(TkxChunkChainSearchContext& sc, std::int32_t start,
                              std::vector<TExactChunkChainOption>& options);

}  // namespace kx
