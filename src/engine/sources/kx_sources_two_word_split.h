#pragma once
// The two-word split of a short full-pinyin query: a head word followed by
// a tail word of 1 to 4 syllables, each resolved on its own (span solver,
// dictionary, learned choice, a head function character or the list
// itself). promote_two_word_split_candidate is declared with the other
// full-query passes in kx_promotions_full_query.h.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/promotions/kx_promotions_full_query.h"

namespace kx {

// The fixed head character of a one-syllable head key (exact comparison):
// de 的, yu 于 (於 under the traditional variant), zai 在, shi 是, ba 把;
// empty for any other key.
std::u16string head_function_char(const TkxEngineConfig& mode, const std::u16string& syllable_key);
// Both non-empty, the text at least as long, and its last characters equal
// the suffix (ASCII case ignored).
bool text_ends_with(const std::u16string& text, const std::u16string& suffix);

}  // namespace kx
