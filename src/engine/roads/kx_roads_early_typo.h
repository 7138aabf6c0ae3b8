#pragma once
// The cascade rows for keys whose shape tells how they were typed: a
// repeated initial, an explicit apostrophe, a short fixed head and tail, a
// swap-repaired key, a bare initial inside the key, two swapped letters.
// Each row is an exit: it runs the passes its test needs and answers the
// summary line when the lookup ends there, none to go on; the cascade's table
// names the finisher that then ends the lookup (given after the row below).
// No row finishes a lookup itself.
#include <string>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// "repeatedinit"; finisher finish_preserved_forced_top
TkxRowExit row_repeated_initial(TkxCandidateBuildContext& ctx);
// "explicitapostrophe"; finisher finish_final_forced_top
TkxRowExit row_explicit_apostrophe(TkxCandidateBuildContext& ctx);
// "fixedheadtailprefast"; finisher finish_preserved_top
TkxRowExit row_fixed_head_tail_early(TkxCandidateBuildContext& ctx);
// "typorelaxedprefix"; finisher finish_prefix_partial_full
TkxRowExit row_typo_relaxed_prefix(TkxCandidateBuildContext& ctx);
// "typoshortprefixfast"; finisher finish_prefix_partial_placed
TkxRowExit row_typo_short_prefix(TkxCandidateBuildContext& ctx);
// "typoexact"; finisher finish_direct_lite_lookup
TkxRowExit row_typo_exact(TkxCandidateBuildContext& ctx);
// Records the direct phrase path for the main road; never ends the lookup.
bool row_direct_phrase_path(TkxCandidateBuildContext& ctx);
// "typostable"; finisher finish_prefix_partial_full
TkxRowExit row_typo_stable_prefix(TkxCandidateBuildContext& ctx);
// "typoprefixfast"; finisher finish_prefix_partial_placed
TkxRowExit row_typo_prefix(TkxCandidateBuildContext& ctx);
// "typoswapprefixfast"; finisher finish_prefix_partial_placed
TkxRowExit row_swapped_typo_prefix(TkxCandidateBuildContext& ctx);
// "trailingprefixfast" of three syllables; finisher finish_prefix_partial_placed
TkxRowExit row_trailing_initial_prefix_three(TkxCandidateBuildContext& ctx);
// "trailingprefixfast" of four to six syllables; finisher
// finish_trailing_initial_prefix (finish_inline with the partial-reuse note)
TkxRowExit row_trailing_initial_prefix(TkxCandidateBuildContext& ctx);
void finish_trailing_initial_prefix(TkxCandidateBuildContext& ctx, const std::u16string& summary);
// "danglingprefixfast"; finisher finish_inline_line
TkxRowExit row_dangling_prefix_long(TkxCandidateBuildContext& ctx);
// "shortdanglingfast"; finisher finish_inline_line
TkxRowExit row_dangling_prefix_short(TkxCandidateBuildContext& ctx);
// "swapprefixfast"; finisher finish_prefix_partial_placed
TkxRowExit row_swapped_letters(TkxCandidateBuildContext& ctx);

}  // namespace kx
