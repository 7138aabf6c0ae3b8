#pragma once
// The build's tagged lookup cache: provider lookups through the engine-wide
// m_build_lookup_cache (the build context's build_lookup_cache, also named
// lookup_cache), kept from keystroke to keystroke until the engine clears it.
// A failed lookup is stored as an empty list, so it is asked only once. Every
// wrapper empties its output first and answers false, touching neither the
// map nor the counters, without a provider or for an empty key. Lists handed
// back are copies: changing them never changes the cache.
//
// Tags of the map (one kind of content per tag, never reused):
//   "#exact#" + key               lookup_exact_full_pinyin
//   key (no tag)                  lookup
//   "#lookup#" + key              lookup (also written by the display stages)
//   "#fuzzy-lattice#" + key       lookup_fuzzy_full_pinyin_bounded(1, 6, 4, 16)
//   "#prefix#" + key              lookup_full_pinyin_prefix
//   "#exactleadingprefix#" + key  exact head words of the leading syllables
//   "#stringprefixexact#" + key   exact words of letter-string heads
//   "#singlelookup#" + syllable   lookup of one syllable (single_char_matches_key)
//   "#choice_override#" + key     lookup_exact_full_pinyin for learned choices
//   "#fuzzylookup#" + key         lookup merged with bounded fuzzy rows
//
// Counters of the context: cache_hits and cache_misses (also lookup_hits,
// lookup_misses) count answers from the map and provider calls; provider_ms
// (also lookup_ms) is the time of those calls. The fuzzy lattice lookup
// neither counts nor times.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

inline constexpr std::u16string_view k_exact_cache_tag = u"#exact#";
inline constexpr std::u16string_view k_lookup_cache_tag = u"#lookup#";
inline constexpr std::u16string_view k_fuzzy_lattice_cache_tag = u"#fuzzy-lattice#";
inline constexpr std::u16string_view k_prefix_cache_tag = u"#prefix#";
inline constexpr std::u16string_view k_exact_leading_prefix_cache_tag = u"#exactleadingprefix#";
inline constexpr std::u16string_view k_string_prefix_exact_cache_tag = u"#stringprefixexact#";
inline constexpr std::u16string_view k_single_lookup_cache_tag = u"#singlelookup#";
inline constexpr std::u16string_view k_choice_override_cache_tag = u"#choice_override#";
inline constexpr std::u16string_view k_fuzzy_lookup_cache_tag = u"#fuzzylookup#";

// The map the wrappers use: the context's build_lookup_cache, or the
// engine's m_build_lookup_cache when the context has none bound.
TkxStringMap<TkxCandidateList>& build_lookup_cache_of(TkxCandidateBuildContext& ctx);

// Exact entries of a full-pinyin key, cached under "#exact#" + key. While
// exact_filter_depth is above 0 the rows whose dictionary weight is not
// usable are left out of the answer (the map keeps them).
bool lookup_exact_full_pinyin_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// The same entries without a copy: the map's own list, or the filtered rows
// in scratch while exact_filter_depth is above 0. Valid until the map is
// emptied; a caller that may empty it meanwhile takes the copying form.
const TkxCandidateList& exact_full_pinyin_cached_entries(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                                         TkxCandidateList& scratch);
// The same lookup under the name the composition passes use.
bool lookup_exact_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// The provider's general lookup, stored under the untagged key and under
// "#lookup#" + key; a "#lookup#" entry alone answers too. A miss in debug
// mode notes " lmiss=<key>".
bool lookup_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// Fuzzy variants of a key within the budget 1, 6, 4, 16, cached under
// "#fuzzy-lattice#" + key; only with fuzzy pinyin on and a rule set.
bool lookup_fuzzy_lattice_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);
// Entries whose pinyin begins with the key, cached under "#prefix#" + key. A
// miss in debug mode notes " pmiss=<key>".
bool lookup_prefix_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);

}  // namespace kx
