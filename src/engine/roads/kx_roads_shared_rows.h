#pragma once
// Sequences of rows that several tables of the sub-roads run in the same
// order: each is defined once here and run by name as a group
// (group_rows<kx_..._rows>), its rows following the group's row in the trace.
// Below them, the single guards, runs and exits that rows of several roads'
// tables name (each table names its own row).
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"
#include "engine/roads/kx_roads_frame.h"

namespace kx {

// The window-supported candidate, then the locked complete candidate.
extern const TkxSequenceRow kx_window_support_rows[2];
// The best full window, then the window support above.
extern const TkxSequenceRow kx_full_window_support_rows[2];
// The best exact window repair, the window support above, the best full
// window and the full query's exact complete candidate.
extern const TkxSequenceRow kx_window_repair_rows[4];
// The boundary-shifted path penalty, then the long segment path reward.
extern const TkxSequenceRow kx_path_reward_rows[2];
// The candidate penalties, the path rewards above and the learned choice
// bonuses.
extern const TkxSequenceRow kx_score_bonus_rows[3];
// The particle and measure-word tails with the sentence-final particle
// sentence, then the key's learned choice visible.
extern const TkxSequenceRow kx_tails_and_learned_choice_rows[2];
// The top complete candidates' paths inferred, the best path-scored
// candidate, the segmented candidate over a pathless top and the full
// query's exact complete candidate.
extern const TkxSequenceRow kx_top_path_rows[4];
// The score adjustments, then the light sort.
extern const TkxSequenceRow kx_adjusted_light_sort_rows[2];
// The strongest short exact candidate, then the latest user choice.
extern const TkxSequenceRow kx_short_exact_and_user_choice_rows[2];
// The weighted partial heads promoted, then the partial page's tidy.
extern const TkxSequenceRow kx_partial_heads_page_rows[2];
// The three-syllable head and tail, then the latest user choice.
extern const TkxSequenceRow kx_head_tail_and_user_choice_rows[2];
// The incomplete tail's completion, then the weighted near-duplicate top.
extern const TkxSequenceRow kx_tail_completion_and_near_duplicate_rows[2];
// The sentence's particle tail visible, then the short segment DP sentence.
extern const TkxSequenceRow kx_particle_tail_and_segment_dp_rows[2];
// The resolved whole query visible, the window-supported candidate and the
// best full window.
extern const TkxSequenceRow kx_resolved_query_and_windows_rows[3];

// Guard: the top is a trusted complete candidate.
inline bool trusted_top(TkxSequenceFrame& f) { return top_is(f.ctx, is_trusted_complete_candidate); }
// Guard: the key's tail is extendable and no dictionary chain is pending.
inline bool extendable_without_pending_chain(TkxSequenceFrame& f) {
  return f.extendable && !f.ctx.dictionary_chain_pending;
}
// The typo-corrected prefix candidate, when one is built, merged behind the
// list's top.
inline bool typo_prefix_behind_row(TkxSequenceFrame& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (build_typo_prefix_candidate(ctx, ctx.safe_fragment_candidate, false, true))
    merge_behind(ctx, f.out, TkxCandidateList{ctx.safe_fragment_candidate});
  return false;
}
// The partial page ranked; its answer is the frame's.
inline bool ranked_partial_page_row(TkxSequenceFrame& f) {
  f.answer = rank_partial_page(f.ctx, f.out);
  return false;
}
// The stable prefix (the safe fragment) placed in the list.
inline bool stable_prefix_row(TkxSequenceFrame& f) {
  place_stable_prefix(f.ctx, f.out, f.ctx.safe_fragment_candidate);
  return false;
}
// Exit "fastrepair=1" when the top is a complete candidate that the learned
// choices cover.
inline TkxRowExit learned_repair_exit(TkxSequenceFrame& f) {
  return exit_when(top_is(f.ctx, complete_candidate_covered_by_learned_choices), u"fastrepair=1");
}

}  // namespace kx
