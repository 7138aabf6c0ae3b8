#pragma once
// The head-and-tail probe chain: a key of up to nine syllables read as one
// long exact word followed by a short tail (a particle, a function character
// or a word of two to four syllables), or, failing that, a head read by the
// span solver followed by a one-syllable tail.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// The pieces of the path tile syllables start .. start + length - 1 and one
// piece of two or more characters is among the first 8 exact entries of its
// own syllables.
bool span_path_has_exact_piece(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                               const std::u16string& path);
// A whole-key chain; the state is cleared first and is meaningful only when
// the result is true.
bool build_head_tail_probe_chain(TkxChunkChainSearchContext& sc, TExactChunkChainState& state);

}  // namespace kx
