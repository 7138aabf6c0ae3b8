#pragma once
// The fast chunk-chain search: a key of 6 to 40 syllables written as a chain
// of exact chunks of 1 to 5 syllables. Two cheap probe chains may answer at
// once; otherwise a beam search over syllable positions, from the last to
// the first, joins every span's options to the chains kept where the span
// ends, and the whole-key chains are ranked and published.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Acceptance minimum of a whole-key chain's best lineage score.
std::int32_t fast_chain_acceptance_minimum(std::int32_t syllables);
// True when the search accepts its chain; text, path, score, segments and
// states are filled whenever a whole-key chain was found (also named
// search_fast_chunk_chain_dp).
bool run_fast_chunk_chain_dp(TkxChunkChainSearchContext& sc, std::u16string& text, std::u16string& path,
                             std::int32_t& score, std::int32_t& segments, std::vector<TExactChunkChainState>& states);

}  // namespace kx
