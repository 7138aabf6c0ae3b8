#pragma once
// Penalties of the segment-path lattice for a segment of two or more
// syllables that a differently split reading around it beats: a longer word
// beginning with it, a character followed by a word, another word followed by
// a particle, and the previous word grown by one syllable.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

std::int32_t longer_word_overlap_penalty(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                         const std::u16string& text, std::int32_t w);
std::int32_t single_char_split_penalty(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                       const std::u16string& text, std::int32_t w);
std::int32_t particle_follow_penalty(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len,
                                     const std::u16string& text, std::int32_t w);
std::int32_t previous_word_extension_penalty(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_pinyin,
                                             const std::u16string& prev_text, std::int32_t pos, std::int32_t len,
                                             std::int32_t w);

}  // namespace kx
