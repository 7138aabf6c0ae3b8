// The light road.
#include "engine/roads/kx_roads_light.h"
#include "engine/roads/kx_roads_state.h"

#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_shared_rows.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"

namespace kx {
namespace {

// Form C: the light head, a blank and the marker.
std::u16string light_line(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_light_head(ctx);
  // The light-finish row passes an empty marker, and the test keeps the line from gaining a
  // trailing blank. With "stablemid=1" the result is the head followed by " stablemid=1".
  if (!marker.empty()) {
    line += u" ";
    line += marker;
  }
  return line;
}

// Called from direct_path_row once the candidate has been built, since it reads
// ctx.direct_path_candidate without checking that there is one.
void merge_direct_path_first(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  // The one-element list is passed ahead of the road's list, which is what puts the direct path
  // first. Swapping the two arguments would change the order of the merge.
  out = merge_candidate_lists(road_state(ctx), TkxCandidateList{ctx.direct_path_candidate}, out, 0);
  add_leading_single_char_partials(ctx, out);
  // Tidying comes last so that it works on the list as the merge and the added single-character
  // partials have left it. Moved earlier, it would miss what those two steps put in.
  tidy_partial_window(ctx, out);
}

using F = TkxSequenceFrame;

// Finishers of the light road's lines; the exit answers the marker.
void finish_light(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, light_line(f.ctx, marker)); }
// Ends the repaired key's passes. The suffix is appended directly, with no blank added here, so
// any separator has to come from road_allinit_ultrafast itself.
void finish_light_ultrafast(F& f, const std::u16string& marker) {
  finalize_candidate_list(f.ctx, light_line(f.ctx, marker) + road_allinit_ultrafast(f.ctx));
}
// Ends the long-consensus row through finish_fast_path_lookup. Like finish_light, it writes the
// line without an all-initials suffix.
void finish_light_fast(F& f, const std::u16string& marker) {
  finish_fast_path_lookup(f.ctx, light_line(f.ctx, marker));
}
// Used by long-oracle-final. It differs from finish_light_inline_ultrafast in taking its suffix
// from road_allinit, so the two are not interchangeable in the rows.
void finish_light_inline(F& f, const std::u16string& marker) {
  finish_road_inline(f.ctx, light_line(f.ctx, marker) + road_allinit(f.ctx));
}
// Shared by three ends of the road: the long key's last pass, the locked medium key and the plain
// finish. A change here shows in the lines of all three.
void finish_light_inline_ultrafast(F& f, const std::u16string& marker) {
  finish_road_inline(f.ctx, light_line(f.ctx, marker) + road_allinit_ultrafast(f.ctx));
}
// Serves the three exits that answer from the direct phrase path: the short key, the partial path
// and the repaired key.
void finish_light_direct(F& f, const std::u16string& marker) {
  finish_direct_lite_lookup(f.ctx, light_line(f.ctx, marker) + road_allinit_ultrafast(f.ctx));
}

// Admits f.n from 7 up. A dangling initial rules the key out unless it was repaired: with f.n at 7
// and has_dangling_initial set, the answer is true when repaired_dangling_key is set and false
// otherwise. An all-initials key is refused either way.
bool direct_path_key(F& f) {
  const TkxCandidateBuildContext& ctx = f.ctx;
  return f.full_pinyin && f.n > 6 && ctx.lightweight_mode && !ctx.all_initials &&
         (!ctx.has_dangling_initial || ctx.repaired_dangling_key);
}
// Starts at f.n 6, one below direct_path_key, so a repaired key of 6 gets its first direct path in
// the typo-direct-path row. The typo passes end on an unconditional exit, which keeps repaired
// keys out of the long and medium rows.
bool repaired_key(F& f) { return f.ctx.repaired_dangling_key && f.full_pinyin && f.n > 5 && f.ctx.lightweight_mode; }
// Holds from f.n 8 up. The long rows close with an exit that always fires, so a key accepted here
// does not go on to the medium rows.
bool long_light_key(F& f) { return f.full_pinyin && f.n > 7 && f.ctx.lightweight_mode; }
// The test itself has no upper bound and also accepts long keys. It is the order of the rows that
// leaves 6 and 7 for the medium passes, so moving those rows above long-final would change which
// keys they see.
bool medium_light_key(F& f) { return f.full_pinyin && f.n > 5 && f.ctx.lightweight_mode; }

// The exits of the light road's rows.
TkxRowExit stable_mid_exit(F& f) {
  // Needs f.n of 10 or more and two separate findings: a weighted complete candidate in the list,
  // and a supported complete candidate at the top. One without the other lets the key go on to the
  // consensus row.
  return exit_when(f.full_pinyin && f.n > 9 && has_weighted_complete_candidate(f.ctx, f.out, f.n) &&
                       top_is(f.ctx, is_supported_complete_candidate),
                   u"stablemid=1");
}
TkxRowExit long_consensus_exit(F& f) {
  // Judged after the row's two window passes, so a top they have just put in place counts. The
  // list decides here, with no weight or support asked for.
  return exit_when(f.full_pinyin && f.n > 7 && has_exact_length_complete_top(f.ctx, f.out), u"stablecons=1");
}
// Closes the medium-exact row. When the top is not locked, the key goes on to the medium
// promotions.
TkxRowExit locked_top_exit(F& f) { return exit_when(is_locked_complete_candidate(f.ctx, f.out), u"postlockfast=1"); }
// The same test as locked_top_exit, placed in the long key's rows and reported under another
// marker, so the summary line tells which of the two ended the lookup.
TkxRowExit locked_resolved_exit(F& f) {
  return exit_when(is_locked_complete_candidate(f.ctx, f.out), u"fastfinal=1 fastresolved=1");
}
// Leaves out the full-pinyin test because long_light_key already guards the row. It asks less than
// stable_mid_exit, as no weighted candidate is required, and is tried before it.
TkxRowExit stable_final_exit(F& f) {
  return exit_when(f.n > 9 && top_is(f.ctx, is_supported_complete_candidate), u"stablefinal=1");
}
// Fires always, with an empty marker. The medium-extendable-tail row uses it too, with a finisher
// that ignores the marker and writes its own.
TkxRowExit light_end_exit(F&) { return exit_when(true, u""); }
// Can be unconditional because direct_path_built_short guards the row and has already checked the
// key, the built candidate and the length.
TkxRowExit direct_short_exit(F&) { return exit_when(true, u"prefdirect=1 fastlight=1"); }
// Reads the f.answer that direct_path_partial_row set in this same row, so the exit depends on
// that step having run first.
TkxRowExit direct_partial_exit(F& f) { return exit_when(f.answer, u"prefdirect=1 longpartial=1"); }
TkxRowExit typo_direct_exit(F& f) { return exit_when(f.built, u"fasttypo=1 prefdirect=1"); }
// Last row of the typo passes. A repaired key that reaches it ends here, whatever the passes
// before it found.
TkxRowExit typo_exit(F&) { return exit_when(true, u"fasttypo=1"); }
TkxRowExit oracle_final_exit(F&) { return exit_when(true, u"fastfinal=1 fastoracle=1"); }
// Ends the long rows for keys that no earlier exit took. Making it conditional would let long keys
// fall through to the medium rows.
TkxRowExit long_final_exit(F&) { return exit_when(true, u"fastfinal=1"); }

// The extendable tail's inline finish (" xtailfast=1").
void finish_extendable_tail(F& f, const std::u16string&) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // Starts from road_summary_head instead of the light head, so the lightweight flag and the
  // marker are spelled out here. The blank after "xtailfast=1" separates it from the field that
  // road_typo_fqexact adds.
  std::u16string line = road_summary_head(ctx) + u" lightweight=" + std::u16string(road_flag(ctx.lightweight_mode)) +
                        u" xtailfast=1 " + road_typo_fqexact(ctx);
  finish_road_inline(ctx, line + road_allinit_ultrafast(ctx));
}

// The guards of the light road's rows.
bool partial_or_empty_top(F& f) { return f.out.empty() || !trim_view(f.out.front().comment).empty(); }
bool no_exact_length_top(F& f) { return !has_exact_length_complete_top(f.ctx, f.out); }
// Tests the key again before f.built, because the direct-path row is skipped when its guard fails
// and then leaves f.built unset by this road.
bool direct_path_built(F& f) { return direct_path_key(f) && f.built; }
// With the lower bound of direct_path_key this means f.n of 7 or 8. From 9 up, a built path ends
// the lookup early only through the partial row.
bool direct_path_built_short(F& f) { return direct_path_built(f) && f.n < 9; }
bool extendable_tail(F& f) { return key_has_extendable_tail_cached(f.ctx, f.ctx.lookup_key, f.n); }
// A long key's visible top passes, unless its tail extends and no weighted or
// segmented complete candidate stands.
bool long_visible_top_key(F& f) {
  // A key whose tail does not extend passes without the list being searched. If the tail extends,
  // the list must hold a weighted or segmented complete candidate, or these passes are skipped and
  // the key goes on to long-stable-final.
  return long_light_key(f) && !(extendable_tail(f) && !has_weighted_or_segmented_complete(f.ctx, f.out));
}
// Asks for f.n of 10 or more, so keys of 8 and 9 continue to the long-final passes even when
// f.oracle is set.
bool long_oracle_top(F& f) { return long_light_key(f) && f.oracle && f.ctx.long_full_pinyin && f.n > 9; }
bool medium_extendable_key(F& f) { return medium_light_key(f) && extendable_tail(f); }

// The rows' steps that are not one pass over the road's list.
bool light_seed_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  sort_candidates_lightweight(ctx, ctx.working_list);
  ensure_fuzzy_complete_candidates_in_window(ctx, ctx.working_list, max_candidate_page_size(), 3);
  drop_single_astral_char_candidates(ctx.working_list);
  // The limit comes last so that it cuts a sorted list, after the fuzzy completes have been
  // secured and the single astral characters dropped. Limiting first could lose candidates those
  // steps work on.
  limit_working_list(ctx);
  return false;
}
// The direct phrase path's candidate first, when it was built.
bool direct_path_row(F& f) {
  // The result is kept in f.built because the guards and exits of later rows read it. A failed
  // build skips the merge, so the list stays as it was.
  f.built = build_direct_phrase_path_candidate(f.ctx, f.ctx.direct_path_candidate);
  if (f.built) merge_direct_path_first(f.ctx, f.out);
  return false;
}
// The direct path is partial and a partial leads (or the ranked one was
// promoted over a weak complete top).
bool direct_path_partial_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // A direct path with a blank comment is complete: the first test fails, f.answer becomes false
  // and the list is left alone. For a partial one, the promotion is tried when the top is not
  // already a covering partial, and its result then decides the answer. Reordering the tests would
  // let the promotion change the list for a complete path.
  f.answer = !trim_view(ctx.direct_path_candidate.comment).empty() &&
             (top_is(ctx, is_covering_partial_candidate) || promote_ranked_partial_unless_weak_complete(ctx, f.out, 3));
  return false;
}
// The f.built read here comes from the typo-direct-path row just before, which has the same key
// guard and so has refreshed the value.
bool typo_direct_path_built(F& f) { return repaired_key(f) && f.built; }
// Binds ctx.lookup_key so that the three-argument bonus function fits the context-and-list shape
// list_row takes. The medium rows sort right after it, which lets the new bonuses count in the
// order.
void add_key_learned_choice_bonuses(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  add_learned_query_choice_bonuses(ctx, ctx.lookup_key, out);
}

// The two-word split, then the particle tails.
constexpr TkxSequenceRow kx_light_split_and_tails_rows[] = {
    {.name = "two-word-split", .run = list_row<promote_two_word_split_candidate>},
    {.name = "split-particle-tails", .run = list_row<apply_particle_tails>},
};

// The partial heads and the partial page, for a partial (or no) top.
// The repaired key's passes, ending on " fasttypo=1".
constexpr TkxSequenceRow kx_light_typo_rows[] = {
    {.name = "score-adjusted-sort-typo", .run = group_rows<kx_adjusted_light_sort_rows>},
    {.name = "partial-page-typo-0", .run = list_row<tidy_partial_page>},
    {.name = "segmented-over-pathless-typo", .run = list_row<promote_segmented_over_pathless_top>},
    {.name = "short-exact-and-user-choice-typo", .run = group_rows<kx_short_exact_and_user_choice_rows>},
    {.name = "split-and-tails-typo", .run = group_rows<kx_light_split_and_tails_rows>},
    {.name = "partial-top-typo", .run = group_rows<kx_partial_heads_page_rows>, .guard = partial_or_empty_top},
    {.name = "fasttypo", .exit = typo_exit, .finish = finish_light_ultrafast},
};

// The long key's sources and scores.
constexpr TkxSequenceRow kx_light_long_source_rows[] = {
    {.name = "long-head-partials", .run = long_head_partials_row},
    {.name = "particle-tail-rewrite", .run = list_row<add_particle_tail_rewrite_candidate>},
    {.name = "score-adjusted-sort-long", .run = group_rows<kx_adjusted_light_sort_rows>},
    {.name = "split-and-tails-long", .run = group_rows<kx_light_split_and_tails_rows>},
};

// The long key's visible top.
constexpr TkxSequenceRow kx_light_long_visible_top_rows[] = {
    {.name = "resolved-query-long", .run = list_row<ensure_resolved_full_query_candidate_visible>},
    {.name = "sub-span-sentence-long", .run = list_row<promote_subspan_assembled_sentence>},
    {.name = "full-exact-chain-long", .run = list_row<ensure_full_exact_chain_visible>},
    {.name = "chunk-chain-long", .run = list_row<ensure_chunk_chain_visible>},
    {.name = "full-query-visible-long", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "short-exact-and-user-choice-long", .run = group_rows<kx_short_exact_and_user_choice_rows>},
    {.name = "window-support-long", .run = group_rows<kx_window_support_rows>},
    {.name = "best-exact-complete-long", .run = list_row<promote_best_exact_complete_candidate>},
};

// The passes of the long-stable-mid row, in order.
constexpr TkxSequenceRow kx_light_long_stable_mid_rows[] = {
    {.name = "ensure-full-query-exact-complete-candidate-visible",
     .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "window-support-mid", .run = group_rows<kx_window_support_rows>},
    {.name = "long-stable-mid-exit", .exit = stable_mid_exit, .finish = finish_light},
};

// The passes of the long-consensus row, in order.
constexpr TkxSequenceRow kx_light_long_consensus_rows[] = {
    {.name = "promote-best-full-window-candidate", .run = list_row<promote_best_full_window_candidate>},
    {.name = "ensure-best-exact-window-consensus-complete-candidate-visible",
     .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>},
    {.name = "long-consensus-exit", .exit = long_consensus_exit, .finish = finish_light_fast},
};

// The long key's oracle sentences.
constexpr TkxSequenceRow kx_light_long_oracle_rows[] = {
    {.name = "full-window-oracle", .run = list_row<promote_best_full_window_candidate>},
    {.name = "oracle-sentence-long", .run = list_row<promote_oracle_sentence>},
    {.name = "top-oracle-long", .run = top_oracle_row},
};

// The partial heads and the partial page, without an exact-length top.
// The long key's last passes, ending on " fastfinal=1".
constexpr TkxSequenceRow kx_light_long_final_rows[] = {
    {.name = "span-dp-sentence-long", .run = list_row<promote_span_dp_sentence>},
    {.name = "resolved-query-final", .run = list_row<ensure_resolved_full_query_candidate_visible>},
    {.name = "tail-completion-and-near-duplicate-long", .run = group_rows<kx_tail_completion_and_near_duplicate_rows>},
    {.name = "top-partial-extension-long", .run = list_row<promote_complete_extension_of_top_partial>},
    {.name = "partial-top-long", .run = group_rows<kx_partial_heads_page_rows>, .guard = no_exact_length_top},
    {.name = "fastfinal", .exit = long_final_exit, .finish = finish_light_inline_ultrafast},
};

// The medium key's learned bonuses and order.
constexpr TkxSequenceRow kx_light_medium_bonus_rows[] = {
    {.name = "learned-choice-bonuses-medium", .run = list_row<add_key_learned_choice_bonuses>},
    {.name = "light-sort-medium", .run = list_row<sort_candidates_lightweight>},
};

// The passes of the medium-extendable-tail row, in order.
constexpr TkxSequenceRow kx_light_medium_extendable_tail_rows[] = {
    {.name = "promote-incomplete-tail-completion", .run = list_row<promote_incomplete_tail_completion>},
    {.name = "partial-heads-and-page", .run = group_rows<kx_partial_heads_page_rows>},
    {.name = "medium-extendable-tail-exit", .exit = light_end_exit, .finish = finish_extendable_tail},
};

// The passes of the medium-exact row, in order.
constexpr TkxSequenceRow kx_light_medium_exact_rows[] = {
    {.name = "ensure-full-query-exact-complete-candidate-visible-2",
     .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "promote-best-exact-complete-candidate", .run = list_row<promote_best_exact_complete_candidate>},
    {.name = "medium-exact-exit", .exit = locked_top_exit, .finish = finish_light_inline_ultrafast},
};

// The passes of the medium-promotions row, in order.
constexpr TkxSequenceRow kx_light_medium_promotions_rows[] = {
    {.name = "resolved-query-and-windows", .run = group_rows<kx_resolved_query_and_windows_rows>},
    {.name = "promote-oracle-sentence", .run = list_row<promote_oracle_sentence>},
    {.name = "promote-exact-oracle-sentence", .run = list_row<promote_exact_oracle_sentence>},
    {.name = "promote-local-chunk-consensus-candidate", .run = list_row<promote_local_chunk_consensus_candidate>},
    {.name = "promote-subspan-assembled-sentence", .run = list_row<promote_subspan_assembled_sentence>},
};

// The light road in order: the limited seed, the direct phrase path, the
// repaired keys, the long keys, the medium keys and the plain finish.
constexpr TkxSequenceRow kx_light_rows[] = {
    {.name = "light-seed", .run = light_seed_row},
    // Long keys: the direct phrase path first.
    {.name = "direct-path", .run = direct_path_row, .guard = direct_path_key},
    {.name = "direct-path-short",
     .run = list_row<apply_particle_tails>,
     .guard = direct_path_built_short,
     .exit = direct_short_exit,
     .finish = finish_light_direct},
    {.name = "direct-path-partial",
     .run = direct_path_partial_row,
     .guard = direct_path_built,
     .exit = direct_partial_exit,
     .finish = finish_light_direct},
    // Keys whose dangling initial was repaired.
    {.name = "typo-direct-path", .run = direct_path_row, .guard = repaired_key},
    {.name = "typo-direct-particle-tails",
     .run = list_row<apply_particle_tails>,
     .guard = typo_direct_path_built,
     .exit = typo_direct_exit,
     .finish = finish_light_direct},
    {.name = "typo-passes", .run = group_rows<kx_light_typo_rows>, .guard = repaired_key},
    // Long keys.
    {.name = "long-sources", .run = group_rows<kx_light_long_source_rows>, .guard = long_light_key},
    {.name = "long-visible-top", .run = group_rows<kx_light_long_visible_top_rows>, .guard = long_visible_top_key},
    {.name = "long-stable-final", .guard = long_light_key, .exit = stable_final_exit, .finish = finish_light},
    {.name = "long-locked", .guard = long_light_key, .exit = locked_resolved_exit, .finish = finish_light},
    {.name = "long-stable-mid", .run = group_rows<kx_light_long_stable_mid_rows>, .guard = long_light_key},
    {.name = "long-consensus", .run = group_rows<kx_light_long_consensus_rows>, .guard = long_light_key},
    {.name = "long-oracle", .run = group_rows<kx_light_long_oracle_rows>, .guard = long_light_key},
    {.name = "long-oracle-final", .guard = long_oracle_top, .exit = oracle_final_exit, .finish = finish_light_inline},
    {.name = "long-final", .run = group_rows<kx_light_long_final_rows>, .guard = long_light_key},
    // Medium keys.
    {.name = "medium-bonuses", .run = group_rows<kx_light_medium_bonus_rows>, .guard = medium_light_key},
    {.name = "medium-extendable-tail",
     .run = group_rows<kx_light_medium_extendable_tail_rows>,
     .guard = medium_extendable_key},
    {.name = "medium-exact", .run = group_rows<kx_light_medium_exact_rows>, .guard = medium_light_key},
    {.name = "medium-promotions", .run = group_rows<kx_light_medium_promotions_rows>, .guard = medium_light_key},
    {.name = "light-finish", .exit = light_end_exit, .finish = finish_light_inline_ultrafast},
};

}  // namespace

void run_light_road(TkxCandidateBuildContext& ctx) {
  // One frame goes through the whole sequence, which is how f.built and f.answer pass from a row's
  // step to later guards and exits.
  TkxSequenceFrame frame = sequence_frame(ctx);
  // The last row has no guard and its exit always fires, so a key that no earlier row ended is
  // still finished. A row added after it would not be reached.
  run_sequence(kx_light_rows, std::size(kx_light_rows), frame);
}

}  // namespace kx
