#pragma once
// The cascade rows for keys whose shape tells how they were typed: a
// repeated initial, an explicit apostrophe, a short fixed head and tail, a
// swap-repaired key, a bare initial inside the key, two swapped letters.
// Each row answers true when it ended the lookup through its finisher.
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// "repeatedinit"
bool row_repeated_initial(TkxCandidateBuildContext& ctx);
// "explicitapostrophe"
bool row_explicit_apostrophe(TkxCandidateBuildContext& ctx);
// "fixedheadtailprefast"
bool row_fixed_head_tail_early(TkxCandidateBuildContext& ctx);
// "typorelaxedprefix"
bool row_typo_relaxed_prefix(TkxCandidateBuildContext& ctx);
// "typoshortprefixfast"
bool row_typo_short_prefix(TkxCandidateBuildContext& ctx);
// "typoexact"
bool row_typo_exact(TkxCandidateBuildContext& ctx);
// Records the direct phrase path for the main road; never ends the lookup.
bool row_direct_phrase_path(TkxCandidateBuildContext& ctx);
// "typostable"
bool row_typo_stable_prefix(TkxCandidateBuildContext& ctx);
// "typoprefixfast"
bool row_typo_prefix(TkxCandidateBuildContext& ctx);
// "typoswapprefixfast"
bool row_swapped_typo_prefix(TkxCandidateBuildContext& ctx);
// "trailingprefixfast"
bool row_trailing_initial_prefix(TkxCandidateBuildContext& ctx);
// "danglingprefixfast"
bool row_dangling_prefix_long(TkxCandidateBuildContext& ctx);
// "shortdanglingfast"
bool row_dangling_prefix_short(TkxCandidateBuildContext& ctx);
// "swapprefixfast"
bool row_swapped_letters(TkxCandidateBuildContext& ctx);

}  // namespace kx
