#pragma once
// Learned query-choice helpers of the build and the learned choice on top.
// A learned choice exists only for the whole current query when it is a
// full-pinyin key of two to four syllables; every other key (a sub-span, a
// longer or one-syllable query) has none and a bonus of 0. The provider is
// asked at most once per key (and per key and text) in one lookup.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The gate: a non-empty key, a provider, a query of 2 to 4 syllables that is
// full pinyin, and the key equal (ASCII case ignored) to the normalized
// lookup key.
bool is_current_short_query_key(TkxCandidateBuildContext& ctx, const std::u16string& key);
// The learned choice of key and its positive query-choice bonus: the
// session's latest text for the key, else the provider's, of one character
// per syllable (at most 4), not a low-evidence place alias from the provider
// and not overridden. A rejection is remembered for the lookup.
bool lookup_learned_query_choice(TkxCandidateBuildContext& ctx, const std::u16string& key, std::u16string& text,
                                 std::int32_t& bonus);
// The bonus the trimmed text earns as the learned choice of key; 0 when it
// is not that choice.
std::int32_t learned_query_choice_bonus(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                        const std::u16string& text);
// Another complete exact entry of the key with as many characters has a
// strictly greater query-choice bonus than text (the exact list cached under
// "#choice_override#" + key).
bool learned_choice_overridden(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text);
// Adds the learned query-choice bonus of (key, trimmed text) to every
// complete candidate; nothing for an empty normalized key (also called
// apply_learned_query_choice_bonuses).
void add_learned_query_choice_bonuses(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& list);
// A learned query choice of key that matches its syllables and that no
// candidate carries is inserted at the top as a weighted entry.
void ensure_learned_query_choice_visible(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         TkxCandidateList& list);

}  // namespace kx
