#pragma once
// Chunk options of the chunk-chain search: the ranked exact chunks of one
// span of syllables (function characters for one syllable, exact entries for
// longer spans, a two-part option for a three-syllable span without a word),
// with their order and the merge that keeps one option per text.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// chain_reading_precedes for options.
bool chunk_option_precedes(const TExactChunkChainOption& a, const TExactChunkChainOption& b);
// Appends an option with a new text; an option with a known text replaces
// the old one in place only when it scores strictly higher.
void merge_chunk_option(std::vector<TExactChunkChainOption>& options, const TExactChunkChainOption& option);
// The options of syllables start .. start + length - 1 (1 to 8 syllables),
// in the order they were first added; true when there is one.
bool build_exact_chunk_options(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                               std::vector<TExactChunkChainOption>& options);

// The two-part option (2+1 or 1+2) of the three syllables from start.
bool build_compound_chunk_option(TkxChunkChainSearchContext& sc, std::int32_t start, TExactChunkChainOption& option);
// 12000 for a direction word right after a place and before de or the key's end.
std::int32_t place_direction_bonus(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                                   const std::u16string& text);

// 了 地 得 的 着 过 (one code unit exactly).
bool is_aspect_particle_char(const std::u16string& ch);

}  // namespace kx
