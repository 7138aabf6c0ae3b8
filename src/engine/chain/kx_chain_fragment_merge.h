#pragma once
// The fragment merge of a chain reading: rebuilt from left to right, a run
// of at least two segments is replaced by one better exact word of two to
// five syllables wherever the run's segments allow it.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_repair_words.h"

namespace kx {

// True when at least one word was merged; the text must have one character
// per syllable.
bool merge_fragmented_segments(TkxChunkChainSearchContext& sc, const std::u16string& text, const std::u16string& path,
                               TkxReadingPiece& out);

}  // namespace kx
