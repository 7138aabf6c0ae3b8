#pragma once
// The two questions the chunk-chain search asks of the list the lookup has
// already built before it builds any chain: is the top a trusted exact
// sentence, and does one of the first 24 candidates read as a whole sentence
// strong enough to stay at the top or be moved there.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"

namespace kx {

// Keys of more than 3 syllables: the top is a user word, or a non-composed
// text whose inferred path scores at least 8192 (also named
// is_strong_exact_visible_top).
bool is_trusted_exact_top(TkxChunkChainSearchContext& sc, const TkxCandidateList& candidates);
// Keys of 6+ syllables: keeps the top or moves the best whole-sentence
// candidate there; true when it did either (also named
// keep_fast_visible_chain_top).
bool keep_or_promote_fast_visible_chain(TkxChunkChainSearchContext& sc);
// 18000 for a place suffix, a direction word and the syllable de in a row.
std::int32_t place_direction_de_bonus(TkxChunkChainSearchContext& sc, const std::u16string& text);
// The syllables yi and a measure word (and a following ba) written with
// other characters than the expected ones.
bool has_numeral_measure_mismatch(TkxChunkChainSearchContext& sc, const std::u16string& text);
bool is_variant_place_suffix_char(const TkxChunkChainSearchContext& sc, const std::u16string& text);
bool is_direction_word(TkxChunkChainSearchContext& sc, const std::u16string& text);
bool is_measure_word_syllable(const std::u16string& syllable);
std::u16string numeral_measure_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable);

}  // namespace kx
