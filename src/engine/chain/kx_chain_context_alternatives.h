#pragma once
// Context alternatives for function characters at chunk joins. Several
// syllables stand for more than one function character (de: 的 地 得; zai:
// 再 在; yi: 一 以; zhe: 这 着; wei: 为 未; yu: 与 于); a dictionary chunk fixes
// one of them, which at a join is often the wrong one. These rules score how
// a chunk's last character fits the chunk that follows, and offer the chunk
// or the following chain with the character written otherwise.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Score of the chunk's last character before the next chunk's text.
std::int32_t function_char_context_adjustment(TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                                              const std::u16string& chunk_text, const std::u16string& next_text);
// Score of a following text that begins with 地, 得, 为 or 未 after the
// chunk; callers drop the join at -90000 or lower.
std::int32_t function_char_head_adjustment(TkxChunkChainSearchContext& sc, const std::u16string& chunk_text,
                                           const std::u16string& following_text);
// Both adjustments of a join of the chunk before a chain (its text and first
// chunk): the context adjustment, and the head adjustment where the chain
// begins with 地, 得, 为 or 未 (else 0). False when the head adjustment drops
// the join.
bool function_char_join_adjustments(TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                                    const std::u16string& chunk_text, const std::u16string& chain_text,
                                    const std::u16string& chain_first_chunk_text, std::int32_t& context,
                                    std::int32_t& head);
// The chunk with its final de written 地 or 得.
bool de_tail_alternative(TkxChunkChainSearchContext& sc, const std::u16string& syllable,
                         const std::u16string& chunk_text, const std::u16string& next_text, std::u16string& alt_text,
                         std::int32_t& score);
// The following chain with its first character written 地, 得, 于, 与 or 为.
bool function_char_context_alternative(TkxChunkChainSearchContext& sc, const std::u16string& chunk_text,
                                       const std::u16string& rest_text, const std::u16string& rest_path,
                                       const std::u16string& rest_first_chunk_text,
                                       const std::u16string& rest_first_chunk_key, std::u16string& alt_text,
                                       std::u16string& alt_path, std::int32_t& score);

// Membership in the character sets of these rules (one code unit exactly).
bool is_complement_verb_char(const std::u16string& text);
bool is_verb_after_adverbial_char(const std::u16string& text);
bool is_complement_head_char(const std::u16string& text);
bool is_locative_or_classifier_char(const std::u16string& text);
bool is_manner_char(const std::u16string& text);
bool is_yi_object_char(const std::u16string& text);
bool is_wei_object_char(const std::u16string& text);
bool is_degree_adverb_char(const std::u16string& text);
bool is_yu_compound_head_char(const std::u16string& text);
bool is_yu_verb_head_char(const std::u16string& text);

}  // namespace kx
