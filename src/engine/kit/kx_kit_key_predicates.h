#pragma once
// Key predicates of the build and the initial-letter key tests.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// One UTF-16 unit among the 26 place-suffix characters (simplified forms
// only, whatever the dictionary variant).
bool is_place_suffix_char(const std::u16string& text);
// Two characters: a direction (东 南 西 北 上 下 前 后 里 外 左 右) and a side
// (面 边 方 侧 部), with 東 後 裡 邊 側 in place of 东 后 里 边 侧 for the
// traditional variant.
bool is_direction_compound_word(TkxCandidateBuildContext& ctx, const std::u16string& text);
// The last n (2..4) syllables have an exact candidate of n characters whose
// weight plus learned bonus is at least 560.
bool has_supported_exact_tail_word(TkxCandidateBuildContext& ctx, std::int32_t n);
// Full-pinyin keys of 3+ syllables: the first 8 exact entries of the last two
// syllables hold a direction word, and those of the 1 to 4 syllables before
// them a word ending in a place suffix.
bool has_direction_or_place_tail_word(TkxCandidateBuildContext& ctx);
// The last n syllables have a learned query choice of n characters.
bool has_learned_tail_choice(TkxCandidateBuildContext& ctx, std::int32_t n);
// Full-pinyin key over 6 syllables with an open or extendable tail and no
// learned or strong exact 2- or 3-syllable tail word.
bool is_long_unresolved_tail_key(TkxCandidateBuildContext& ctx);
// The normalized trimmed key is 2 or 3 letters, all the same initial
// consonant.
bool is_repeated_initial_key(TkxCandidateBuildContext& ctx, const std::u16string& key);
// Keys of 4+ syllables: appending one letter a..z keeps the key's syllable
// count.
bool key_has_extendable_tail(TkxCandidateBuildContext& ctx, const std::u16string& key);
bool is_repeated_initial_key(const std::u16string& key);
// The two-syllable head-only test is is_segment_mode_two_syllable_key
// (kx_promotions_resolved_query.h).
// enable_segment_candidates, multi-syllable, 3+ syllables, no all-initials
// or dangling initial (also called is_segment_sentence_key).
bool segment_candidates_allowed(TkxCandidateBuildContext& ctx);
// enable_segment_candidates, multi-syllable, more than 4 syllables, no
// all-initials or dangling initial, and no extendable tail or over 9 syllables
// (also called is_settled_sentence_key).
bool wide_segment_candidates_wanted(TkxCandidateBuildContext& ctx);
// enable_segment_candidates, multi-syllable, at least 5 syllables, and no
// all-initials, dangling initial or apostrophe (the set-up's delayed_segment_key;
// also called is_sentence_mode_key, its answer sentence_mode).
bool is_delayed_segment_key(TkxCandidateBuildContext& ctx);
// The composition grew from the previous one by typing and was not decoded
// again as a whole.
bool is_incremental_composition_step(TkxCandidateBuildContext& ctx);

// The key parses into two equal full syllables that make up the whole key
// (mama); the set-up stores the answer for the lookup key in reduplicated_key.
bool is_reduplicated_syllable_key(TkxCandidateBuildContext& ctx, const std::u16string& key);

}  // namespace kx
