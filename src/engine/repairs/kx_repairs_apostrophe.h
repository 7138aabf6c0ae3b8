#pragma once
// Keys with typed apostrophes and the zero-initial two-syllable filter.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The provider's lookup of apostrophe_key (fetched once per build) holds a
// complete row with the trimmed text; only with a typed apostrophe.
bool is_explicit_apostrophe_key_candidate(TkxCandidateBuildContext& ctx, const std::u16string& text);
// The text is such a row, or reads character by character as the
// syllables of the composition split at its apostrophes.
bool respects_explicit_apostrophes(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Apostrophe composition with a multi-syllable parse: the cached lookup of
// apostrophe_key filtered by the typed boundaries and the syllable count.
bool lookup_apostrophe_key_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out);
// Typed apostrophe and 2+ syllables: drops full-length complete candidates
// that ignore the apostrophes and partials that cross one; order kept.
void filter_candidates_by_explicit_apostrophes(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Typed apostrophe, 2+ syllables: the first complete entry that respects the
// apostrophes is raised and put on top.
void promote_explicit_apostrophe_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Drops user pairs of a zero-initial two-syllable split that nothing
// supports; dropped_count rises by one per dropped row.
void drop_unsupported_zero_initial_user_pairs(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                              std::int32_t& dropped_count);

}  // namespace kx
