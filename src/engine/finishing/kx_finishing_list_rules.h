#pragma once
// Small list rules of the final candidate pipeline. Each changes the list in
// place, keeps the order of the candidates it leaves, and leaves the list as
// it was when its preconditions fail.
#include <cstdint>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Removes candidates whose trimmed text is empty.
void drop_blank_text_candidates(TkxCandidateList& list);
// Two-syllable short road: keeps partials, two-character user words and
// complete two-character entries of the key's exact lookup; adds each
// removal to removed. Does nothing when the exact lookup finds nothing.
void filter_short_two_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t& removed);
// Offers the top's first character as a partial (the rest of the key as
// comment) right after the first multi-character partial, or at index 1.
void place_single_char_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// One-syllable keys: the strongest single character of the key stays among
// the first nine.
void ensure_strongest_single_char_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Removes penalised complete user words and penalised complete entries that
// are not base entries of the key.
void drop_penalized_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// One-syllable keys: keeps single characters and multi-character words the
// provider's lookup of the key lists; removes every partial.
void filter_one_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
