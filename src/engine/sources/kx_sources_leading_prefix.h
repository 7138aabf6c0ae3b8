#pragma once
// Key syllables, exact leading-prefix and string-prefix candidates, and
// the leading-syllable partials.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The syllable split of key that respects the typed apostrophes; true when
// at least one syllable results.
bool parse_key_syllables(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxPinyinParseResult& out_syllables);
// The character at index is a place or direction suffix; false outside the array.
bool is_place_direction_suffix_char(TkxCandidateBuildContext& ctx, const TkxStringArray& characters,
                                    std::int32_t index);
// Exact leading syllables plus a partial last syllable, cached under
// "#exactleadingprefix#"; true when the list is not empty.
bool lookup_exact_leading_prefix_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                            TkxCandidateList& out);
// Keys of 2+ syllables: head words of the "#prefix#" lookup covering complete
// syllables become partials, retried one syllable shorter; sorted.
bool build_leading_prefix_partial_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                             TkxCandidateList& out);
// String-prefix exact candidates cached under "#stringprefixexact#" + key.
bool lookup_string_prefix_exact_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                           TkxCandidateList& out);
// Partials from head words of the first 1..3 syllables with normalised
// learned prefix scores.
bool build_leading_syllables_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out);

}  // namespace kx
