#pragma once
// Helpers and candidate tests the short-query builders share: word bonuses
// and the key tests over exact entries (their lookups go through the tagged
// cache of kx_kit_lookup_cache.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_list_utilities.h"  // the character tests these helpers use
#include "engine/kit/kx_kit_lookup_cache.h"    // the cached lookups these helpers use

namespace kx {

// 180 for a two-character direction + side word (上面, 东边; 東邊 under the
// traditional variant), else 0: is_direction_compound_word.
std::int32_t direction_compound_bonus(TkxCandidateBuildContext& ctx, const std::u16string& text);

// The full-pinyin lookup key has an exact entry with one character per syllable.
bool has_exact_complete_entry(TkxCandidateBuildContext& ctx);
// The lookup key (full pinyin or not) has an exact entry with one character
// per syllable that the base or the user dictionary holds for the key and
// whose strength (score, or the larger dictionary weight) is at least 700.
bool has_strong_exact_complete_entry(TkxCandidateBuildContext& ctx);
// The last n (at least 2) syllables of the full-pinyin key have an exact
// entry of n characters that the base or the user dictionary holds for them,
// that is not spelled character by character (is_char_composed_candidate)
// and whose strength (score, or the larger dictionary weight) is at least 700.
bool has_strong_exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t n);
// The full-pinyin key's last syllable plus one letter a..z is still one
// full-pinyin syllable (the user may not have finished typing it).
bool last_syllable_extends_in_place(TkxCandidateBuildContext& ctx, const std::u16string& key);
// A count of at least 4 and a key that takes one more letter a..z with
// count_key_syllables still equal to that count. The answer for the last key
// (letter case aside) and count asked is kept for the rest of the lookup.
bool key_has_extendable_tail_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                    std::int32_t syllable_count);
// The key has an initial tail (has_initial_tail), or it is full pinyin and
// its last syllable has at most two letters and takes one more letter without
// changing the syllable count. Answered once per lookup.
bool current_key_has_open_tail(TkxCandidateBuildContext& ctx);

}  // namespace kx
