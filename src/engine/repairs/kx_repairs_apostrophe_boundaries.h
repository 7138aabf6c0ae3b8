#pragma once
// Typed apostrophe syllable boundaries: a typed apostrophe forces a syllable
// boundary, so a multi-character candidate of such a key must read character
// by character along the syllables the apostrophes impose.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Keeps, in order, partials (comment not empty as stored), complete
// candidates of at most one character, and complete candidates that respect
// the apostrophes or whose lower-cased trimmed text a complete multi-character
// entry of reference respecting them has; reference may be the list itself.
void filter_candidates_by_apostrophes(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                      const TkxCandidateList& reference);
// Once per build: the syllables of the apostrophe-separated pieces; true
// when they are exactly syllable_count. A piece that yields no syllable (the
// empty piece after a trailing apostrophe, say) leaves none for the lookup.
bool parse_apostrophe_syllables(TkxCandidateBuildContext& ctx);
// Apostrophe keys of 2+ syllables: the text is a complete entry of the
// provider's lookup of the typed key, or has one character per explicit
// syllable, each matching its syllable.
bool candidate_respects_apostrophes(TkxCandidateBuildContext& ctx, const std::u16string& text);
// (is_explicit_apostrophe_key_candidate, the provider's lookup of the typed
// key, lives with the apostrophe passes in kx_repairs_apostrophe.h.)

}  // namespace kx
