/*
 * Holds short, fixed sequences of list passes that larger road tables can run as a unit. Each row
 * sets just a name and a step, and the steps run from top to bottom, so a later pass works on the
 * list as the earlier ones left it. Some tables nest another one through group_rows, while the
 * rest of the rows wrap a single pass with list_row. The same pass may appear in several tables
 * under different row names, which lets a trace tell the places apart. Reordering rows can
 * therefore change the ranking even when the set of passes stays the same.
 */
#include "engine/roads/kx_roads_shared_rows.h"

#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/sources/kx_sources_three_syllable.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/spans/kx_spans_windows.h"

namespace kx {

// Nested by both kx_full_window_support_rows and kx_window_repair_rows, so an edit here changes
// both sequences.
const TkxSequenceRow kx_window_support_rows[2] = {
    {.name = "window-supported", .run = list_row<promote_window_supported_candidate>},
    {.name = "locked-complete", .run = list_row<promote_locked_complete_candidate>},
};

// Flattened, the order is full window, window supported, locked complete. The window repair table
// puts the full-window pass after the shared pair instead, so the two tables are not
// interchangeable.
const TkxSequenceRow kx_full_window_support_rows[2] = {
    {.name = "full-window", .run = list_row<promote_best_full_window_candidate>},
    {.name = "full-window-support", .run = group_rows<kx_window_support_rows>},
};

// These four rows make five passes, since the second expands to two. The visibility pass comes
// last so that it acts on the order the promotions have settled.
const TkxSequenceRow kx_window_repair_rows[4] = {
    {.name = "window-repair", .run = list_row<ensure_best_exact_window_repair_complete_candidate_visible>},
    {.name = "window-supported-and-locked", .run = group_rows<kx_window_support_rows>},
    {.name = "best-full-window", .run = list_row<promote_best_full_window_candidate>},
    {.name = "window-full-query-visible", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
};

const TkxSequenceRow kx_path_reward_rows[2] = {
    {.name = "boundary-shifted-paths", .run = list_row<penalize_boundary_shifted_paths>},
    {.name = "long-segment-paths", .run = list_row<reward_long_segment_paths>},
};

// The nested path rows run between the penalties and the learned bonuses, giving four passes from
// three rows.
const TkxSequenceRow kx_score_bonus_rows[3] = {
    {.name = "candidate-penalties", .run = list_row<penalize_candidates>},
    {.name = "path-rewards", .run = group_rows<kx_path_reward_rows>},
    {.name = "learned-choice-bonuses", .run = list_row<add_learned_choice_bonuses>},
};

const TkxSequenceRow kx_tails_and_learned_choice_rows[2] = {
    {.name = "particle-tails", .run = list_row<apply_particle_tails>},
    {.name = "key-learned-choice", .run = list_row<ensure_key_learned_choice_visible>},
};

// Path inference comes first so that the two promotions after it see the paths it adds.
const TkxSequenceRow kx_top_path_rows[4] = {
    {.name = "infer-top-paths", .run = list_row<infer_paths_for_top_complete_candidates>},
    {.name = "best-path-scored", .run = list_row<promote_best_path_scored_candidate>},
    {.name = "segmented-over-pathless", .run = list_row<promote_segmented_over_pathless_top>},
    {.name = "top-path-full-query-visible", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
};

// The sort has to follow the adjustments, or the list would keep an order based on the scores
// before them.
const TkxSequenceRow kx_adjusted_light_sort_rows[2] = {
    {.name = "score-adjustments", .run = list_row<apply_score_adjustments>},
    {.name = "adjusted-light-sort", .run = list_row<sort_candidates_lightweight>},
};

const TkxSequenceRow kx_short_exact_and_user_choice_rows[2] = {
    {.name = "strongest-short-exact", .run = list_row<promote_strongest_short_exact_candidate>},
    {.name = "latest-user-choice", .run = list_row<promote_latest_user_choice>},
};

const TkxSequenceRow kx_partial_heads_page_rows[2] = {
    {.name = "partial-heads", .run = list_row<promote_partial_heads>},
    {.name = "partial-heads-page", .run = list_row<tidy_partial_page>},
};

// Ends with the same user-choice pass as kx_short_exact_and_user_choice_rows, under its own row
// name.
const TkxSequenceRow kx_head_tail_and_user_choice_rows[2] = {
    {.name = "three-syllable-head-tail", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "head-tail-user-choice", .run = list_row<promote_latest_user_choice>},
};

const TkxSequenceRow kx_tail_completion_and_near_duplicate_rows[2] = {
    {.name = "tail-completion", .run = list_row<promote_incomplete_tail_completion>},
    {.name = "near-duplicate-top", .run = list_row<prefer_weighted_near_duplicate_top>},
};

const TkxSequenceRow kx_particle_tail_and_segment_dp_rows[2] = {
    {.name = "sentence-particle-tail", .run = list_row<ensure_sentence_particle_tail_visible>},
    {.name = "short-segment-dp-sentence", .run = list_row<build_short_segment_dp_candidate>},
};

// Lists the window-supported pass directly instead of nesting kx_window_support_rows, because that
// group would also run the locked-complete pass.
const TkxSequenceRow kx_resolved_query_and_windows_rows[3] = {
    {.name = "resolved-query-first", .run = list_row<ensure_resolved_full_query_candidate_visible>},
    {.name = "resolved-query-window-support", .run = list_row<promote_window_supported_candidate>},
    {.name = "resolved-query-full-window", .run = list_row<promote_best_full_window_candidate>},
};

}  // namespace kx
