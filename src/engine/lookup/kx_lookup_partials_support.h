#pragma once
// Lookup helpers and candidate tests the short-query builders share: cached
// provider lookups through the build's tagged cache, character tests, the
// light sort and the key tests over exact entries. Every lookup helper
// answers false (with an empty list) without a provider. Lists handed back
// are copies: changing them never changes the cache.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Plain lookup of the key, cached under "#lookup#" + key.
bool lookup_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// Exact full-pinyin lookup, cached under "#exact#" + key (the entry the
// engine's evidence helpers share).
bool lookup_exact_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                    TkxCandidateList& out);
bool lookup_exact_full_pinyin_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     TkxCandidateList& out);
// The provider's full-pinyin prefix lookup, cached under "#prefix#" + key.
bool lookup_prefix_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     TkxCandidateList& out);

// Characters of a text, a surrogate pair counting once.
std::int32_t count_code_points(std::u16string_view text);
// One character after trimming, a surrogate pair counting once.
bool is_single_code_point_text(std::u16string_view text);
// The trimmed text is one character in U+4E00..U+9FFF.
bool is_single_cjk_candidate(const TkxCandidate& candidate);
// That, with a weight (dict_weight when present, else score) of at least 120.
bool is_strong_single_cjk_candidate(const TkxCandidate& candidate);

// 180 for a two-character direction + side word (上面, 东边), else 0.
std::int32_t direction_compound_bonus(std::u16string_view text);

// The full-pinyin lookup key has an exact entry with one character per syllable.
bool has_exact_complete_entry(TkxCandidateBuildContext& ctx);
// ... a base or user entry of that length weighing at least 700.
bool has_strong_exact_complete_entry(TkxCandidateBuildContext& ctx);
// The last n syllables of the full-pinyin key have an exact base or user
// entry of n characters weighing at least 700.
bool has_strong_exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t n);
// The key's last syllable plus one letter a..z still parses as one syllable.
bool last_syllable_extends_in_place(TkxCandidateBuildContext& ctx, const std::u16string& key);
// Keys of more than 3 syllables that take one more letter a..z without
// changing their syllable count.
bool key_has_extendable_tail_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                    std::int32_t syllable_count);
// The key ends in a bare-initial tail, or its last syllable has at most two
// letters and takes one more letter without changing the syllable count.
bool current_key_has_open_tail(TkxCandidateBuildContext& ctx);

}  // namespace kx
