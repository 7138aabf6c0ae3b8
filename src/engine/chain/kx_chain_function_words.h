#pragma once
// Function-word and particle rules of chunk chains: the function character
// of a syllable (as a one-syllable chunk and as the head of a composition),
// the standalone, detachable and triple-head character sets, the locality
// words, and the bonuses and penalties built on them. Tables carry both
// script forms; the configured dictionary variant picks the one that matches.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Character of a syllable as its own chunk, or empty (also named
// chunk_chain_function_char).
std::u16string function_char_of_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& syllable_text);
// Character of a syllable heading a composition; false and empty when none
// (also named adverb_char_for_syllable).
bool head_function_char_of_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& syllable_text,
                                    std::u16string& ch);
bool is_standalone_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& text);
bool is_detachable_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& text);
// A de or le tail written with another character and weighing below 900
// (also named particle_tail_mismatch).
bool is_weak_particle_tail_word(const TkxChunkChainSearchContext& sc, const std::u16string& key,
                                const std::u16string& text, std::int32_t weight);
// 4096 for a one-character chunk that is the penalised function character of its key.
std::int32_t single_function_char_penalty(const TkxChunkChainSearchContext& sc, const std::u16string& key,
                                          const std::u16string& ch);
std::int32_t function_head_triple_bonus(const TkxChunkChainSearchContext& sc, std::int32_t n,
                                        const std::u16string& text);
// -16000 for each 地 at a de edge of the span.
std::int32_t de_di_edge_penalty(const TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t n,
                                const std::u16string& text);
bool is_locality_word(const TkxChunkChainSearchContext& sc, const std::u16string& text);
// Also named location_word_bonus.
std::int32_t locality_word_bonus(const TkxChunkChainSearchContext& sc, const std::u16string& text);
std::int32_t locality_word_pair_bonus(const TkxChunkChainSearchContext& sc, const std::u16string& left_text,
                                      const std::u16string& right_text);

}  // namespace kx
