#pragma once
// Local pattern rules of the dictionary chain builder: a place noun with 里
// and a verb of motion (家里去, 店里取), a verb with 完 (吃完), a clear
// two-syllable word with one last character at the end of a short key, and
// the single-character choice they rely on.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_dictionary_vocabulary.h"

namespace kx::dictionary_chain {

// The provider's context bonus of left before the first segment of path.
std::int32_t chain_context_bonus(TkxDictionaryChainRun& run, const std::u16string& left, const std::u16string& path);
bool best_single_char_for_syllable(TkxDictionaryChainRun& run, const std::u16string& syllable_key, std::u16string& text,
                                   std::int32_t& score);
bool place_li_word(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::int32_t& score);
bool place_li_motion_pair(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::u16string& path,
                          std::int32_t& score);
bool char_wan_pair(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::u16string& path,
                   std::int32_t& score);
bool final_word_char_pair(TkxDictionaryChainRun& run, std::int32_t index, std::u16string& text, std::u16string& path,
                          std::int32_t& score);
bool key_ends_with_word_char_pair(TkxDictionaryChainRun& run);

}  // namespace kx::dictionary_chain
