#pragma once
// Best exact complete promotion, ranked partial phrase promotion and the
// short exact promotion and merge.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys over 3 syllables: the best exact-length complete candidate
// against the best provider exact entry is moved or inserted at the top.
void promote_best_exact_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The best ranked partial of at least min_units characters whose comment
// covers the rest of the key moves to the top; true when one moved.
bool promote_ranked_partial_phrase(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t min_units);
// promote_ranked_partial_phrase unless the key has 8+ syllables or an exact
// complete entry, or a weak full-length complete top results.
bool promote_ranked_partial_unless_weak_complete(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                 std::int32_t min_units);
// Full-pinyin keys of 2..4 syllables: the strongest qualifying exact
// candidate moves to the top unless the top qualifies.
void promote_strongest_short_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keys of 2..4 syllables: up to 12 accepted exact candidates merged into the
// front of the list.
void merge_short_exact_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
