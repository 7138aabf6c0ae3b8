#pragma once
// Vocabulary of the repairs of a fast chain reading: the particle and
// function characters a syllable stands for, the structural connectors, the
// working-reading pieces the repairs build, and the pickers that choose the
// exact word a span of syllables may be rewritten with. The pickers look at
// the first three exact entries of a span's key only, in list order.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// A text with its segment path (segments joined by U+0003).
struct TkxReadingPiece {
  std::u16string text;
  std::u16string path;
};

// Appends the piece's text, and U+0003 (when the path is not empty) and the
// piece's path.
void append_reading_piece(TkxReadingPiece& reading, const TkxReadingPiece& piece);
// A piece of one segment: the text is its own path.
TkxReadingPiece one_segment_piece(const std::u16string& text);

// --- Characters ----------------------------------------------------------------
// 的 for de, 了 for le; empty otherwise.
std::u16string particle_char_for_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& syllable);
// The syllable's chunk function character, else the repairs' own table
// (去 对 且 被 并 里 更 中 上 下 内 外 前 后); empty when neither has one.
std::u16string repair_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable);
// The characters of the normalised query syllable at a position; false
// outside the key or when the syllable has none.
bool function_char_at(const TkxChunkChainSearchContext& sc, std::int32_t position, std::u16string& ch);
bool particle_char_at(const TkxChunkChainSearchContext& sc, std::int32_t position, std::u16string& ch);
// 的 地 得 对 和 与 像 in the configured variant.
bool is_structural_connector_char(const TkxChunkChainSearchContext& sc, const std::u16string& text);
// One character that is the repair function character of the one-syllable
// key, or its head function character.
bool is_function_char_of_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& key,
                                  const std::u16string& text);
// The normalised text of the query syllable at a position; empty outside.
std::u16string repair_syllable_at(const TkxChunkChainSearchContext& sc, std::int32_t position);

// --- Word pickers ----------------------------------------------------------------
// Damped weight + learned choice bonus + listed-entry bonus + locality bonus.
std::int32_t repair_selection_score(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                    const TkxCandidate& entry);
// The best complete entry (span 2..5) other than the current text; from a
// floor of 260 up to 50000 the entry must also be an acceptable chunk.
bool best_exact_replacement_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                                 const std::u16string& current, std::int32_t floor, std::u16string& word,
                                 std::int32_t& score);
// The best complete entry of span 2..3.
bool best_exact_span_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                          std::int32_t floor, std::u16string& word, std::int32_t& score);
// The first complete entry (span 2..4) that passes; weight is its weight.
bool first_acceptable_exact_span_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                                      std::int32_t floor, std::u16string& word, std::int32_t& weight);
// The text is a complete entry of the span whose weight reaches the floor
// or whose score reaches twice the floor.
bool is_strong_exact_segment(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t span,
                             const std::u16string& text, std::int32_t floor);

}  // namespace kx
