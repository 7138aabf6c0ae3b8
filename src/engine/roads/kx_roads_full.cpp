// The full road and the fallback.
#include "engine/roads/kx_roads_full.h"
#include "engine/roads/kx_roads_state.h"

#include <iterator>

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_shared_rows.h"
#include "engine/roads/kx_roads_visible_promotions.h"
#include "engine/kit/kx_kit_learned_coverage.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/promotions/kx_promotions_whole_key.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/spans/kx_spans_path_quality.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"
#include "engine/partials/kx_partials_zero_initial.h"
#include "engine/finishing/kx_finishing_early_exits.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/sources/kx_sources_three_syllable.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/solvers/kx_solvers_lattice.h"
#include "engine/solvers/kx_solvers_sub_query.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {
namespace {

// All three conditions must hold, and segment_structure is written by the seed-segment-structure
// row, so the answer before that row rests on an older value. The bound counts from 10: a
// 9-syllable key is treated as unstructured here even when its list holds a structured long
// candidate.
bool structured_long_key(TkxCandidateBuildContext& ctx) {
  return segment_candidates_allowed(ctx) && ctx.segment_structure && ctx.syllable_count >= 10;
}

// One of two sources feeds the list, chosen by the lookup key's tail: a fixed tail merges exact
// entries of the full length, an extendable tail seeds completions instead. The pass runs once on
// the working list while seeding and may run again on the road's list for unstructured keys over 8
// syllables.
void merge_exact_or_open_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!key_has_extendable_tail(ctx, ctx.lookup_key))
    merge_full_length_exact_candidates(ctx, list, ctx.lookup_key);
  else
    seed_open_tail_completions(ctx, list, ctx.lookup_key);
}

// Form D: "lightweight=1 delayed=%d typofast=%d fqexact=%d" with the long
// full-pinyin flag as fqexact.
std::u16string form_d_summary(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  // The labels differ from the fields behind them: delayed reports delayed_segment_key, typofast
  // reports repaired_dangling_key, and the lightweight value is a constant of this form.
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=" +
                        std::u16string(road_flag(ctx.delayed_segment_key)) + u" typofast=" +
                        std::u16string(road_flag(ctx.repaired_dangling_key)) + u" fqexact=" +
                        std::u16string(road_flag(ctx.long_full_pinyin));
  // An empty marker adds nothing, not even its separating space. The oracle exit depends on this,
  // since it passes an empty marker into this form.
  if (!marker.empty()) {
    line += u" ";
    line += marker;
  }
  return line + road_allinit(ctx);
}

// The seed of a typed apostrophe: the entries its segments allow.
void prepare_apostrophe_seed(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& work = ctx.working_list;
  const std::int32_t n = ctx.syllable_count;
  const TkxEngineConfig& config = road_state(ctx).settings.m_config;

  // Without a typed apostrophe, with one syllable or with a seed that did not come from the
  // lookup, the working list and the seeded flag pass through untouched.
  if (ctx.seed_from_lookup && ctx.has_apostrophe && n > 1) {
    // This list is a local reference for the filter and is not merged into the seed. With segment
    // candidates switched off it stays empty, and the filter still runs against it.
    TkxCandidateList segments;
    if (config.enable_segment_candidates)
      build_segment_candidates_timed(ctx, segments, wide_segment_candidates_wanted(ctx), false);
    filter_candidates_by_apostrophes(ctx, work, segments);
    drop_candidates_shorter_than(work, n);
    // Seeded is measured again after the filter and the length drop, because the two together may
    // remove the whole seed. The shape-seed group is guarded by this flag, so an emptied seed
    // skips it.
    ctx.seeded = !work.empty();
  }
  // Keeps the rule that seed_from_lookup implies seeded. Later steps such as limit_seed test
  // seed_from_lookup alone and would otherwise treat a list emptied above as a live lookup seed.
  if (!ctx.seeded) ctx.seed_from_lookup = false;
}

// The seed cut to the lookup limit into the road's list.
void limit_seed(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& work = ctx.working_list;
  const std::int32_t n = ctx.syllable_count;
  // Both drops come before the limit is computed and the list is cut, so a dropped entry does not
  // use up one of the slots that are copied into the road's list.
  if (ctx.has_apostrophe && n > 1) drop_single_char_complete_candidates(work);
  drop_single_astral_char_candidates(work);

  ctx.lookup_limit = candidate_lookup_limit(road_state(ctx));
  // A multi-syllable lookup seed may get a tighter limit: three pages, or one page beyond its
  // single-character partials, whichever is larger, capped at 256. With a page of 9 and 40 such
  // partials the room is max(27, 49) = 49, so a limit of 100 drops to 49. With 300 partials, 309
  // is capped to 256.
  if (ctx.seed_from_lookup && ctx.multi_syllable) {
    ctx.partial_room =
        std::max(3 * max_candidate_page_size(), count_single_cjk_partials(work) + max_candidate_page_size());
    ctx.partial_room = std::min(ctx.partial_room, 256);
    // The room can lower the limit but not raise it: with a room of 49, a limit of 30 stays 30. A
    // room of zero or less is ignored, so it cannot empty the list.
    if (ctx.partial_room > 0 && ctx.partial_room < ctx.lookup_limit) ctx.lookup_limit = ctx.partial_room;
  }
  // These two passes work on the uncut list, because the copy below takes just the front. Run
  // after the cut, they could no longer bring forward a candidate that lay beyond the limit.
  promote_reduplicated_candidate(ctx, work, ctx.lookup_limit);
  ensure_fuzzy_complete_candidates_in_window(ctx, work, max_candidate_page_size(), 3);
  TkxCandidateList& out = road_list(ctx);
  // The limit is raised to at least 0 before the cast, since a negative value turned into size_t
  // would become huge and let the whole list through. Taking the minimum with the list's size
  // keeps the end iterator below in range.
  const std::size_t take = std::min(work.size(), static_cast<std::size_t>(std::max(ctx.lookup_limit, 0)));
  // The front is copied, so the working list keeps its entries. From here on the passes work on
  // the road's list, and a change made to the working list no longer reaches the result.
  out.assign(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(take));
}

using F = TkxSequenceFrame;

// Finishers of the full road's line forms; the exit answers the marker.
void finish_summary(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, road_summary(f.ctx, marker)); }
void finish_form_d(F& f, const std::u16string& marker) {
  finalize_candidate_list(f.ctx, form_d_summary(f.ctx, marker));
}
// Writes the same text as finish_form_d but hands it to finish_fast_path_lookup instead of
// finalize_candidate_list. The stable consensus exit ends here, while the stable post and oracle
// exits use the plain form.
void finish_fast_form_d(F& f, const std::u16string& marker) {
  finish_fast_path_lookup(f.ctx, form_d_summary(f.ctx, marker));
}
// The full finish: the summary, the three-syllable notes, the stage times,
// then the top's line.
void finish_full(F& f, const std::u16string&) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // The text is built inside a callback that holds ctx by reference, so it reads the last lookup's
  // notes at the moment the callback is invoked, not when finish_full is entered.
  finish_road_inline_with_debug_text(ctx, [&] {
    std::u16string text = road_summary_head(ctx) + road_allinit(ctx);
    // A kind of zero or below leaves out the b3pref field altogether, so its absence from the line
    // means that no preference kind was recorded.
    if (ctx.last_lookup().m_last_three_syllable_partial_preference_kind > 0)
      text += u" b3pref=" + int_to_text(ctx.last_lookup().m_last_three_syllable_partial_preference_kind);
    text += ctx.last_lookup().m_last_three_syllable_partial_debug_info;
    text += ctx.last_lookup().m_last_full_path_debug_info;
    return text + road_top_debug(ctx);
  });
}

// Joins a flag of the context with the frame's syllable count, so a key flagged as short still
// fails here from 4 syllables on. It guards the short rows and is tested again inside
// short_fast_exit.
bool short_three(F& f) { return f.ctx.short_full_pinyin && f.n <= 3; }

// Skip notes of the passes a long complete top skips.
constexpr std::u16string_view kSkipFqv0 = u" tfqv0=[skip-long-partial]";
// The notes open with a space so that they can be appended to a line as they are, and they carry
// the stage tag of the row they stand for. The tfqv3 note belongs to full-query-visible-5, which
// has no stage tag of its own.
constexpr std::u16string_view kSkipVisprep0 = u" tvisprep0=[skip-long-partial]";
constexpr std::u16string_view kSkipFx = u" tfx=[skip-long-partial]";
constexpr std::u16string_view kSkipFqv1 = u" tfqv1=[skip-long-partial]";
constexpr std::u16string_view kSkipFx2 = u" tfx2=[skip-long-partial]";
constexpr std::u16string_view kSkipFqv3 = u" tfqv3=[skip-long-partial]";

// The sub-query sentence again, unless the first search missed under a
// partial top or the top is a long complete candidate (then skipped with its
// note).
bool subquery_retry_skip_row(F& f) {
  // The decision is taken once and kept in f.skip, because the rows after it change what it was
  // based on: the skip row clears subquery_result and the retry works on the list. Asking again
  // between them could give a different answer.
  f.skip = subquery_missed_on_partial_top(f.ctx, f.out) || is_long_complete_top(f.ctx, f.out);
  return false;
}
bool skip_subquery_retry_row(F& f) {
  // Clears the flag that the first search may have left set, so that a skipped retry does not
  // leave the earlier answer standing as its own.
  f.ctx.subquery_result = false;
  return false;
}
// Serves both reasons for the skip: the earlier miss under a partial top as well as the long
// complete top.
constexpr std::u16string_view kSkipSubqueryRetry = u" tss2=[skip-prev-miss]";

// The check must stay first, since the two rows after it have opposite guards on the value it
// stores. One of them runs, and with the check moved down they would follow a stale decision.
constexpr TkxSequenceRow kx_full_subquery_retry_rows[] = {
    {.name = "sub-query-retry-check", .run = subquery_retry_skip_row},
    {.name = "sub-query-retry-skip", .run = skip_subquery_retry_row, .guard = skip_chosen, .note = kSkipSubqueryRetry},
    {.name = "sub-query-retry", .run = list_row<ensure_subquery_sentence_visible>, .guard = skip_not_chosen},
};

// --- The seed sorted ------------------------------------------------------------------
// A seeded road: the seed sorted, with the zero-initial split and the
// segment candidates, over the working list.
template <auto pass>
bool working_list_row(F& f) {
  // Turns a pass that takes a context and a list into a row over the working list. Rows placed
  // before limit_seed need this form: limit_seed assigns the road's list afresh, so what a
  // list_row changed there earlier would be lost.
  pass(f.ctx, f.ctx.working_list);
  return false;
}
bool lookup_seed(F& f) { return f.ctx.seed_from_lookup; }
bool under_ten(F& f) { return f.ctx.syllable_count < 10; }
// The exact complement of under_ten, so one of the two seed sorts runs: 9 syllables get the timed
// sort, 10 the lightweight one. The multi-syllable seed switches earlier, at 5.
bool ten_or_more(F& f) { return f.ctx.syllable_count >= 10; }
// The split needs a lookup seed, a key that was not repaired, a zero-initial parse that differs
// and at least one candidate of several characters in the working list. If one of these is
// missing, the mode flag is not touched.
bool zero_initial_split_seed(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  return ctx.seed_from_lookup && !ctx.key_repaired() && ctx.zero_initial_parse_differs &&
         has_multi_char_candidate(ctx, ctx.working_list);
}
// The mode is on just between this row and zero_initial_mode_off_row, so the passes between them
// run under it. A pass that depends on the mode has to stand inside that bracket, and leaving the
// bracket open would carry the mode into the rest of the road.
bool zero_initial_mode_on_row(F& f) {
  f.ctx.zero_initial_split_mode = true;
  return false;
}
bool zero_initial_mode_off_row(F& f) {
  f.ctx.zero_initial_split_mode = false;
  return false;
}
// Besides the setting and a lookup seed, this asks for a key without a dangling initial that is
// not made of initials alone. The same test is repeated by segment_seed_added.
bool segment_seed(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  return road_state(ctx).settings.m_config.enable_segment_candidates && ctx.seed_from_lookup &&
         !ctx.has_dangling_initial && !ctx.all_initials;
}
// The segment candidates of the seed, unless its tail is incomplete, a fuzzy
// complete candidate spans the key or its tail may extend; built once.
bool segment_seed_candidates_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  const std::int32_t n = ctx.syllable_count;
  // Three cases refuse the segments, with different lower bounds: the fuzzy test starts at 4
  // syllables and the extendable tail at 5. A 4-syllable key with an extendable tail can therefore
  // still get them.
  if (ctx.incomplete_tail_seed || (n > 3 && fuzzy_list_has_complete_of_length(ctx, ctx.working_list, n)) ||
      (segment_candidates_allowed(ctx) && n > 4 && key_has_extendable_tail(ctx, ctx.lookup_key))) {
    // The refusal also resets a flag that was true before, so the placement group does not merge
    // segments built earlier.
    ctx.segment_candidates_added = false;
  } else if (!ctx.segment_candidates_added) {
    // If the flag is already true, segment_list is kept and not built again, and the placement
    // uses it as it stands. Whoever clears segment_list before this row must clear the flag as
    // well.
    ctx.segment_candidates_added =
        build_segment_candidates_timed(ctx, ctx.segment_list, wide_segment_candidates_wanted(ctx), false);
  }
  return false;
}
// Testing the flag alone is not enough: when segment_seed is false the building row does not run,
// and the flag may still hold a value from before. Repeating the guard keeps such a value from
// triggering a merge.
bool segment_seed_added(F& f) { return segment_seed(f) && f.ctx.segment_candidates_added; }
bool segment_seed_merge_row(F& f) {
  merge_behind(f.ctx, f.ctx.working_list, f.ctx.segment_list);
  return false;
}
// A row of its own because the pass takes the page size as a third argument, which
// working_list_row does not supply. The same holds for the three-syllable order below.
bool seed_longest_partial_row(F& f) {
  promote_longest_partial_unless_settled(f.ctx, f.ctx.working_list, max_candidate_page_size());
  return false;
}
bool seed_three_syllable_order_row(F& f) {
  apply_three_syllable_partial_order(f.ctx, f.ctx.working_list, max_candidate_page_size());
  return false;
}

// The partial window's tidy over the working list: the partial kept on the
// first page, the order around the single-character partial and the
// leading-prefix completions (the seed's three placements run it).
constexpr TkxSequenceRow kx_full_working_partial_tidy_rows[] = {
    {.name = "working-partial-window", .run = working_list_row<tidy_partial_window>},
    {.name = "working-single-char-order", .run = working_list_row<reorder_around_single_char_partial>},
    {.name = "working-leading-prefixes", .run = working_list_row<complete_leading_prefix_candidates>},
};

// The split of a key whose zero-initial parse differs.
constexpr TkxSequenceRow kx_full_zero_initial_rows[] = {
    {.name = "zero-initial-mode", .run = zero_initial_mode_on_row},
    {.name = "zero-initial-single-char-partials", .run = working_list_row<add_leading_single_char_partials>},
    {.name = "zero-initial-sort", .run = working_list_row<sort_candidates_timed>},
    {.name = "zero-initial-partial-tidy", .run = group_rows<kx_full_working_partial_tidy_rows>},
    {.name = "zero-initial-mode-off", .run = zero_initial_mode_off_row},
};
// The segment candidates placed behind the seed.
constexpr TkxSequenceRow kx_full_segment_seed_rows[] = {
    {.name = "segment-merge", .run = segment_seed_merge_row},
    {.name = "segment-partial-tidy", .run = group_rows<kx_full_working_partial_tidy_rows>},
    {.name = "segment-longest-partial", .run = seed_longest_partial_row},
    {.name = "segment-three-syllable-order", .run = seed_three_syllable_order_row},
};
// The base sort comes first, so the zero-initial split and the segment merge start from an ordered
// list, and both groups then tidy the partials again after adding entries. A seed that did not
// come from the lookup gets just its sort, because the other guards here require seed_from_lookup.
constexpr TkxSequenceRow kx_full_shape_seed_rows[] = {
    {.name = "sorted-seed-comments", .run = working_list_row<clear_candidate_comments>, .guard = lookup_seed},
    {.name = "sorted-seed-sort", .run = working_list_row<sort_candidates_timed>, .guard = under_ten},
    {.name = "sorted-seed-light-sort", .run = working_list_row<sort_candidates_lightweight>, .guard = ten_or_more},
    {.name = "zero-initial-split", .run = group_rows<kx_full_zero_initial_rows>, .guard = zero_initial_split_seed},
    {.name = "segment-candidates", .run = segment_seed_candidates_row, .guard = segment_seed},
    {.name = "segment-placement", .run = group_rows<kx_full_segment_seed_rows>, .guard = segment_seed_added},
};

// --- The multi-syllable seed ---------------------------------------------------------
// The path lattice, the segment structure, the exact or open-tail merge and
// the partial placement, over the working list.
bool no_apostrophe_key(F& f) { return !f.ctx.has_apostrophe; }
// A seed that came from a runtime pattern skips two rows, the leading single-character partials
// and the clearing of the runtime pattern state, so its state is still there for later steps.
bool no_runtime_pattern_seed(F& f) { return !f.ctx.runtime_pattern_seed; }
bool runtime_pattern_clear_row(F& f) {
  clear_runtime_pattern_state(f.ctx);
  return false;
}
bool segments_allowed(F& f) { return segment_candidates_allowed(f.ctx); }
// The lattice is left out when the key is full pinyin and its tail is extendable, both together. A
// key that is not full pinyin still gets it with an extendable tail, as does a full-pinyin key
// with a fixed one.
bool path_lattice_wanted(F& f) {
  return segment_candidates_allowed(f.ctx) &&
         !(key_is_full_pinyin(f.ctx) && key_has_extendable_tail_cached(f.ctx, f.ctx.lookup_key, f.ctx.syllable_count));
}
// The lattice writes straight into the working list. That is what lets the rows after it ask
// whether a structured long candidate is already there.
bool path_lattice_row(F& f) {
  build_segment_path_lattice_candidates(f.ctx, f.ctx.working_list, f.ctx.lookup_key);
  return false;
}
// A second source for keys of 5 or more syllables, used when the list still has no structured long
// candidate. It has to follow the lattice row, because a structured candidate built there makes
// this step unnecessary.
bool seed_segment_candidates_wanted(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  return segment_candidates_allowed(ctx) && road_state(ctx).settings.m_config.enable_segment_candidates &&
         ctx.syllable_count > 4 && !ctx.has_dangling_initial && !ctx.all_initials && !ctx.incomplete_tail_seed &&
         !has_structured_long_candidate(ctx, ctx.working_list);
}
bool seed_segment_candidates_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  // segment_list may still hold the entries the shape-seed group built and merged, so it is
  // emptied first; otherwise they would be merged a second time. Unlike that group, this call
  // passes false where the other asks wide_segment_candidates_wanted, and it leaves
  // segment_candidates_added alone.
  ctx.segment_list.clear();
  if (build_segment_candidates_timed(ctx, ctx.segment_list, false, false))
    merge_behind(ctx, ctx.working_list, ctx.segment_list);
  return false;
}
// Taken after the lattice and the segment candidates, so the flag reflects both sources. When
// segments are not allowed the row is skipped and the flag may be old, but structured_long_key
// then answers false on its first condition.
bool seed_segment_structure_row(F& f) {
  f.ctx.segment_structure = has_structured_long_candidate(f.ctx, f.ctx.working_list);
  return false;
}
// The drop stands before the exact or open-tail merge, so entries added by that merge are not
// tested by it. Swapping the two rows would expose them to the drop.
bool unweighted_seed_drop_row(F& f) {
  drop_unweighted_complete_candidates(lookup_facts(f.ctx), f.ctx.segment_paths(), f.ctx.long_search(),
                                      f.ctx.working_list);
  return false;
}
// Guards both the exact or open-tail merge and the full placement, so a structured key of 10 or
// more syllables goes without both and can get just the two structured promotions.
bool unstructured_long_key(F& f) { return !structured_long_key(f.ctx); }
// The bonuses have to be added before the sort rows that follow, since a score changed after
// sorting would not move its candidate.
bool seed_query_choice_bonuses_row(F& f) {
  add_learned_query_choice_bonuses(f.ctx, f.ctx.lookup_key, f.ctx.working_list);
  return false;
}
bool under_five(F& f) { return f.ctx.syllable_count < 5; }
// The complement of under_five: 4 syllables take the timed sort, 5 the lightweight one. Changing
// one bound without the other would leave a length with no sort or with two.
bool five_or_more(F& f) { return f.ctx.syllable_count >= 5; }
// Comes after the sort, which would otherwise undo the places it assigns. limit_seed makes the
// same call with the same values once the placement rows have moved entries again.
bool seed_fuzzy_window_row(F& f) {
  ensure_fuzzy_complete_candidates_in_window(f.ctx, f.ctx.working_list, max_candidate_page_size(), 3);
  return false;
}
// The seed's key has an extendable tail, kept in the frame's branch for the
// placement rows after it.
bool seed_tail_row(F& f) {
  // Unguarded, so the answer is there for structured and unstructured keys alike. A row put
  // between this one and structured-seed must not write f.branch, or the guards that read it would
  // go wrong.
  f.branch = key_has_extendable_tail_cached(f.ctx, f.ctx.lookup_key, f.ctx.syllable_count);
  return false;
}
bool seed_tail_fixed(F& f) { return !f.branch; }
// Together with unstructured_long_key this lets at most one placement group run. A structured long
// key whose tail is still extendable gets neither and goes on in sorted order.
bool structured_seed_tail_fixed(F& f) { return structured_long_key(f.ctx) && !f.branch; }
bool seed_has_exact_complete(F& f) { return long_list_has_exact_complete(f.ctx, f.ctx.working_list); }

// The placement of a seed without the long segment structure.
constexpr TkxSequenceRow kx_full_seed_placement_rows[] = {
    {.name = "seed-partial-tidy", .run = group_rows<kx_full_working_partial_tidy_rows>},
    {.name = "seed-segmented-exact",
     .run = working_list_row<promote_first_segmented_exact_candidate>,
     .guard = seed_tail_fixed},
    {.name = "seed-single-char-tail",
     .run = working_list_row<promote_single_char_tail_candidate>,
     .guard = seed_tail_fixed},
    {.name = "seed-longest-partial", .run = seed_longest_partial_row, .guard = seed_tail_fixed},
    {.name = "seed-three-syllable-order", .run = seed_three_syllable_order_row},
    {.name = "seed-first-syllable-partial",
     .run = working_list_row<insert_first_syllable_char_partial>,
     .guard = no_apostrophe_key},
    {.name = "seed-first-syllable-head",
     .run = working_list_row<promote_first_syllable_head_partial>,
     .guard = no_apostrophe_key},
};
// The same two promotions of a structured seed.
constexpr TkxSequenceRow kx_full_structured_seed_rows[] = {
    {.name = "structured-seed-segmented-exact", .run = working_list_row<promote_first_segmented_exact_candidate>},
    {.name = "structured-seed-single-char-tail", .run = working_list_row<promote_single_char_tail_candidate>},
};
// The order is to gather, drop, score, sort and then place. A 12-syllable key with segment
// structure and a fixed tail, for instance, skips the exact merge, takes the lightweight sort,
// passes over the seed placement and gets the two structured promotions. Anything that changes
// scores belongs above the sort rows, and anything that assigns places below them.
constexpr TkxSequenceRow kx_full_multi_syllable_seed_rows[] = {
    {.name = "seed-single-char-partials",
     .run = working_list_row<add_leading_single_char_partials>,
     .guard = no_runtime_pattern_seed},
    {.name = "seed-runtime-pattern",
     .run = runtime_pattern_clear_row,
     .guard = no_runtime_pattern_seed,
     .perf_time = &TkxCandidateBuildContext::runtime_ms},
    {.name = "seed-path-lattice",
     .run = path_lattice_row,
     .guard = path_lattice_wanted,
     .perf_time = &TkxCandidateBuildContext::path_ms},
    {.name = "seed-segment-candidates", .run = seed_segment_candidates_row, .guard = seed_segment_candidates_wanted},
    {.name = "seed-segment-structure", .run = seed_segment_structure_row, .guard = segments_allowed},
    {.name = "seed-unweighted-drop", .run = unweighted_seed_drop_row},
    {.name = "seed-exact-or-open-tail",
     .run = working_list_row<merge_exact_or_open_tail>,
     .guard = unstructured_long_key},
    {.name = "seed-query-choice-bonuses", .run = seed_query_choice_bonuses_row},
    {.name = "seed-sort", .run = working_list_row<sort_candidates_timed>, .guard = under_five},
    {.name = "seed-light-sort", .run = working_list_row<sort_candidates_lightweight>, .guard = five_or_more},
    {.name = "seed-fuzzy-window", .run = seed_fuzzy_window_row},
    {.name = "seed-tail", .run = seed_tail_row},
    {.name = "seed-placement", .run = group_rows<kx_full_seed_placement_rows>, .guard = unstructured_long_key},
    {.name = "structured-seed", .run = group_rows<kx_full_structured_seed_rows>, .guard = structured_seed_tail_fixed},
    {.name = "seed-cap-per-kind", .run = working_list_row<cap_candidates_per_kind>, .guard = seed_has_exact_complete},
};

// --- The list passes ----------------------------------------------------------------
// The seed's list is capped, merged, scored, sorted and tidied; a list that
// holds a structured long candidate is sorted lightly and keeps its partial
// page, any other is sorted in full and tidied to its window.
bool list_has_exact_complete(F& f) { return long_list_has_exact_complete(f.ctx, f.out); }
// The answer is frozen in the frame at this point, after the cap and before the merges. The later
// sort and page rows read the stored value, so they agree on one branch even if a merge in between
// adds a structured candidate.
bool note_list_structure(F& f) {
  f.structured = has_structured_long_candidate(f.ctx, f.out);
  return false;
}
bool structured_list(F& f) { return f.structured; }
// The exact opposite of structured_list. The pairs of sort rows and page rows depend on it: a list
// gets either the lightweight sort with the partial page, or the timed sort with the full window.
bool unstructured_list(F& f) { return !f.structured; }
// The bound is 8 here, not the 10 of structured_long_key, and it goes by the list, not the seed's
// flag. A 9-syllable key with a structured candidate is placed as unstructured while seeding but
// counts as structured in these passes.
bool long_unstructured_list(F& f) { return f.ctx.syllable_count > 8 && !f.structured; }
bool long_list_key(F& f) { return f.ctx.syllable_count > 8; }
bool multi_syllable_apostrophe_key(F& f) { return f.ctx.has_apostrophe && f.ctx.syllable_count > 1; }
// Needs a row of its own because the pass takes the lookup facts and the pass services in place of
// the context. It stands before the sorts, so the shaped scores decide the order.
bool shape_list_scores_row(F& f) {
  shape_scores_by_length(lookup_facts(f.ctx), pass_services(f.ctx), f.out);
  return false;
}
bool query_choice_bonuses_row(F& f) {
  add_learned_query_choice_bonuses(f.ctx, f.ctx.lookup_key, f.out);
  return false;
}
bool leading_prefix_partials_row(F& f) {
  // The scratch list belongs to the context and can hold entries from another use, so it is
  // emptied before the build. Nothing is merged when the builder reports no result.
  f.ctx.scratch_list.clear();
  if (build_leading_prefix_partial_candidates(f.ctx, f.ctx.lookup_key, f.ctx.scratch_list))
    merge_behind(f.ctx, f.out, f.ctx.scratch_list);
  return false;
}
bool apostrophe_list_filter_row(F& f) {
  // The reference is a real copy, not an alias. The filter changes f.out while it consults the
  // reference, and handing it the same list twice would let it compare against entries it has
  // already altered.
  const TkxCandidateList reference = f.out;
  filter_candidates_by_apostrophes(f.ctx, f.out, reference);
  return false;
}
bool longest_partial_on_page_row(F& f) {
  promote_longest_partial_unless_settled(f.ctx, f.out, max_candidate_page_size());
  return false;
}
bool three_syllable_partial_order_row(F& f) {
  apply_three_syllable_partial_order(f.ctx, f.out, max_candidate_page_size());
  return false;
}
// The bound here is one page, while limit_seed gives the same promotion the whole lookup limit.
// The pass runs again because the scoring and sorting in between may have moved the candidate.
bool reduplicated_on_page_row(F& f) {
  promote_reduplicated_candidate(f.ctx, f.out, max_candidate_page_size());
  return false;
}
// [excerpt row-step] quoted in docs/adding-a-pass.md
bool word_over_first_char_partial_row(F& f) {
  promote_word_over_first_char_partial(lookup_facts(f.ctx), pass_services(f.ctx), f.out);
  return false;
}
// [excerpt end]

// A long key's page (over 8 syllables): the first segmented exact candidate,
// the single-character tail and the longest partial on the page.
constexpr TkxSequenceRow kx_full_long_key_page_rows[] = {
    {.name = "long-key-segmented-exact", .run = list_row<promote_first_segmented_exact_candidate>},
    {.name = "long-key-single-char-tail", .run = list_row<promote_single_char_tail_candidate>},
    {.name = "long-key-longest-partial", .run = longest_partial_on_page_row},
};

// The pair demotions and the two-syllable words' character rank, timed into
// the perf line's post counter.
constexpr TkxSequenceRow kx_full_word_rank_rows[] = {
    {.name = "list-pair-demotions", .run = list_row<demote_pairs_against_best_words>},
    {.name = "list-two-syllable-char-rank", .run = list_row<adjust_two_syllable_words_by_char_rank>},
};
// The partial page of a structured list.
constexpr TkxSequenceRow kx_full_structured_page_rows[] = {
    {.name = "structured-partial-page", .run = list_row<tidy_partial_page>},
    {.name = "structured-long-key-page", .run = group_rows<kx_full_long_key_page_rows>, .guard = long_list_key},
    {.name = "structured-short-exact-tail", .run = list_row<ensure_short_exact_tail_completion_visible>},
    {.name = "structured-three-syllable-order", .run = three_syllable_partial_order_row},
};
// [excerpt row] quoted in docs/adding-a-pass.md
// The window of any other list.
constexpr TkxSequenceRow kx_full_window_page_rows[] = {
    {.name = "window-partial-window", .run = list_row<tidy_partial_window>},
    {.name = "window-short-exact-tail", .run = list_row<ensure_short_exact_tail_completion_visible>},
    {.name = "window-long-key-page", .run = group_rows<kx_full_long_key_page_rows>, .guard = long_list_key},
    {.name = "window-three-syllable-order", .run = three_syllable_partial_order_row},
    {.name = "window-reduplicated", .run = reduplicated_on_page_row},
    {.name = "window-first-syllable-char", .run = list_row<place_first_syllable_char_partial>},
    {.name = "window-single-char-order", .run = list_row<reorder_around_single_char_partial>},
    {.name = "window-leading-prefixes", .run = list_row<complete_leading_prefix_candidates>},
    {.name = "window-first-syllable-partial",
     .run = list_row<insert_first_syllable_char_partial>,
     .guard = no_apostrophe_key},
    {.name = "window-first-syllable-head",
     .run = list_row<promote_first_syllable_head_partial>,
     .guard = no_apostrophe_key},
    {.name = "window-word-over-char-partial", .run = word_over_first_char_partial_row},
};
// [excerpt end]
constexpr TkxSequenceRow kx_full_list_pass_rows[] = {
    {.name = "list-confirmed-continuations", .run = list_row<add_confirmed_prefix_user_continuations>},
    {.name = "list-cap-per-kind", .run = list_row<cap_candidates_per_kind>, .guard = list_has_exact_complete},
    {.name = "list-structure", .run = note_list_structure},
    {.name = "list-exact-or-open-tail", .run = list_row<merge_exact_or_open_tail>, .guard = long_unstructured_list},
    {.name = "list-penalties", .run = list_row<penalize_candidates>},
    {.name = "list-length-shape", .run = shape_list_scores_row},
    {.name = "list-word-rank",
     .run = group_rows<kx_full_word_rank_rows>,
     .perf_time = &TkxCandidateBuildContext::post_ms},
    {.name = "list-path-rewards", .run = group_rows<kx_path_reward_rows>},
    {.name = "list-query-choice-bonuses", .run = query_choice_bonuses_row},
    {.name = "list-leading-prefix-partials", .run = leading_prefix_partials_row},
    {.name = "list-light-sort", .run = list_row<sort_candidates_lightweight>, .guard = structured_list},
    {.name = "list-sort", .run = list_row<sort_candidates_timed>, .guard = unstructured_list},
    {.name = "list-apostrophe-filter", .run = apostrophe_list_filter_row, .guard = multi_syllable_apostrophe_key},
    {.name = "structured-page", .run = group_rows<kx_full_structured_page_rows>, .guard = structured_list},
    {.name = "window-page", .run = group_rows<kx_full_window_page_rows>, .guard = unstructured_list},
    {.name = "list-short-exact-tail", .run = list_row<ensure_short_exact_tail_completion_visible>},
};

// The debug target's mark after a stage (note_debug_target_stage).
template <std::int32_t bit>
bool target_mark_row(F& f) {
  // The bit is a template argument so that one function can serve as several distinct rows. The
  // values used on this road, 2048, 4096, 8192 and 16384, are separate single bits and rise in the
  // order the stages run.
  note_debug_target_stage(f.ctx, bit, f.out);
  return false;
}

bool has_weighted_or_segmented_complete_top_list(F& f) { return has_weighted_or_segmented_complete(f.ctx, f.out); }

// The guards, exits and finishers of the full road's rows.
bool seeded_key(F& f) { return f.ctx.seeded; }
bool multi_syllable_key(F& f) { return f.ctx.multi_syllable; }
bool wide_key(F& f) { return f.wide; }
bool over_nine(F& f) { return f.n > 9; }
bool not_full_pinyin(F& f) { return !f.full_pinyin; }
// With short_three's upper bound of 3, this leaves keys of exactly three syllables.
bool short_three_over_two(F& f) { return short_three(f) && f.n > 2; }
// Covers 4, 5 and 6 syllables, starting just above the limit of short_three. It guards the
// particle-tail and segment group together with the extra chunk-chain pass of the second half.
bool mid_length_full_pinyin(F& f) { return f.full_pinyin && f.n >= 4 && f.n <= 6; }
// The chains run unless the sub-query solver's answer already stands as a
// user or locked top.
bool chains_wanted(F& f) { return !f.ctx.subquery_result || !is_user_or_locked_complete_top(f.ctx, f.out); }
// False in one case, a full-pinyin key whose list already holds a weighted or segmented complete
// candidate. A key that is not full pinyin runs the chain-prefix rows whatever its list holds.
bool chain_prefix_wanted(F& f) { return !(f.full_pinyin && has_weighted_or_segmented_complete_top_list(f)); }
// The full exact chain again, when the list has neither an exact-length
// complete top nor a weighted or segmented complete candidate.
bool no_complete_of_the_key(F& f) {
  return !has_exact_length_complete_top(f.ctx, f.out) && !has_weighted_or_segmented_complete_top_list(f);
}

// The incremental exits share one form and are told apart by their marker. The third argument is
// false for the two exits before the chains and true for postchain and prewindow, while prepostvis
// goes through the locked variant, which takes no such argument.
TkxRowExit fqv0_exit(F& f) { return incremental_early_exit(f.ctx, u"fqv0", false, 0); }
TkxRowExit prepostvis_exit(F& f) { return incremental_locked_exit(f.ctx, u"prepostvis"); }
TkxRowExit prepost_exit(F& f) { return incremental_early_exit(f.ctx, u"prepost", false, 0); }
TkxRowExit postchain_exit(F& f) { return incremental_early_exit(f.ctx, u"postchain", true, 0); }
TkxRowExit prewindow_exit(F& f) { return incremental_early_exit(f.ctx, u"prewindow", true, 0); }
// Tests short_three itself because its row runs without a guard for longer keys too.
// short_promotions_exit can leave the test out, since its whole group is guarded by short_three.
TkxRowExit short_fast_exit(F& f) { return exit_when(short_three(f) && trusted_top(f), u"shortfast=1"); }
TkxRowExit short_promotions_exit(F& f) { return exit_when(trusted_top(f), u"shortfast=1 prefqv=0"); }
TkxRowExit oracle_exit(F& f) {
  // The frame's oracle flag is not enough: the key must also be long full pinyin of at least 10
  // syllables with a user or locked complete top. Other keys go on to the final passes. The empty
  // marker leaves the form D line without a note.
  return exit_when(f.oracle && f.ctx.long_full_pinyin && f.n > 9 && is_user_or_locked_complete_top(f.ctx, f.out), u"");
}
// Unconditional, as the road's last exit. run_full_road does nothing after the sequence, so a key
// that took no earlier exit is finished through this one.
TkxRowExit full_end_exit(F&) { return exit_when(true, u""); }
// Also unconditional, because the guard on the partial-final group has already made the decision.
// A key that enters that group does not reach the short rows or the long sequence.
TkxRowExit partial_final_exit(F&) { return exit_when(true, u"partialfinal=1 xtail=1"); }
TkxRowExit short_partial_top_exit(F& f) {
  // A covering partial on top is not sufficient, since partial_top_fast_path_declines can still
  // refuse; the key then goes on to the other short rows. The row has no pass of its own and
  // judges the list as the list passes left it.
  return exit_when(top_is(f.ctx, is_covering_partial_candidate) && !partial_top_fast_path_declines(f.ctx),
                   u"shortpartialfast=1 prefqv=0");
}
void finish_short_partial_top(F& f, const std::u16string& marker) {
  finish_partial_top_fast_path(f.ctx, road_summary(f.ctx, marker));
}
TkxRowExit short_particle_tail_exit(F& f) { return exit_when(trusted_top(f), u"shortptail=1 prefqv=0"); }
// The bound includes 8, so a full-pinyin key of 9 syllables goes on to the sub-query rows even
// with a trusted top.
TkxRowExit mid_exit(F& f) { return exit_when(f.full_pinyin && f.n <= 8 && trusted_top(f), u"midfast=1"); }
TkxRowExit sub_query_exit(F& f) {
  // A sub-query result does not end the road by itself. The top must also be trusted, or be a user
  // or locked complete candidate; otherwise the chains and the second half still get to work on
  // the list.
  return exit_when(f.ctx.subquery_result && (trusted_top(f) || is_user_or_locked_complete_top(f.ctx, f.out)), u"");
}
// Ignores the marker, which the exit leaves empty, and writes just the summary head and the
// all-initials part.
void finish_sub_query(F& f, const std::u16string&) {
  finalize_candidate_list(f.ctx, road_summary_head(f.ctx) + road_allinit(f.ctx));
}
TkxRowExit stable_post_exit(F& f) {
  // The two list tests look at different things: a weighted complete candidate of the key's length
  // may stand anywhere in the list, while the supported complete one must be the top. Keys of 9
  // syllables or fewer do not leave here.
  return exit_when(f.full_pinyin && f.n >= 10 && has_weighted_complete_candidate(f.ctx, f.out, f.n) &&
                       top_is(f.ctx, is_supported_complete_candidate),
                   u"stablepost=1");
}
TkxRowExit stable_consensus_exit(F& f) {
  // Starts at 8 syllables, just above where the shorter bound of 7 ends, and asks for a complete
  // top of the exact length. It is tested on the row that makes the consensus candidate visible,
  // so that pass can supply the top it looks for.
  return exit_when(f.full_pinyin && f.n > 7 && has_exact_length_complete_top(f.ctx, f.out), u"stablecons=1");
}

// partialfinal: a key with an extendable tail (and no dictionary chain
// pending) ends on its tails and completions.
constexpr TkxSequenceRow kx_full_partial_final_rows[] = {
    {.name = "typo-prefix-final", .run = typo_prefix_behind_row, .guard = over_nine},
    {.name = "tails-and-learned-choice-final", .run = group_rows<kx_tails_and_learned_choice_rows>},
    {.name = "incomplete-tail-final", .run = list_row<promote_incomplete_tail_completion>, .guard = not_full_pinyin},
    {.name = "partialfinal", .exit = partial_final_exit, .finish = finish_summary},
};

// First half.
constexpr TkxSequenceRow kx_full_first_half_rows[] = {
    {.name = "infer-top-paths", .run = list_row<infer_paths_for_top_complete_candidates>, .stage = u"tinfpath0"},
    {.name = "best-path-scored", .run = list_row<promote_best_path_scored_candidate>, .stage = u"tbestinf0"},
    {.name = "segmented-over-pathless", .run = list_row<promote_segmented_over_pathless_top>, .stage = u"tpathless0"},
    {.name = "full-query-visible-0",
     .run = unless_long_top_row<ensure_full_query_exact_complete_candidate_visible, kSkipFqv0>,
     .exit = fqv0_exit,
     .finish = finish_fast_line,
     .stage = u"tfqv0"},
};

// The visible promotions of a wide-pass key, skipped with their note for a
// long complete top.
bool wide_long_complete_top(F& f) { return f.wide && is_long_complete_top(f.ctx, f.out); }
// The complement of wide_long_complete_top among wide keys only. A key without the wide flag fails
// both guards, so it gets neither the promotions nor the skip note.
bool wide_without_long_complete_top(F& f) { return f.wide && !is_long_complete_top(f.ctx, f.out); }

// The first row has no pass and exists for its note, which records in the line that the promotions
// were left out on purpose for a long complete top.
constexpr TkxSequenceRow kx_full_visible_rows[] = {
    {.name = "visible-promotions-0-skip", .guard = wide_long_complete_top, .note = kSkipVisprep0},
    {.name = "visible-promotions-0-rows",
     .run = group_rows<kx_visible_promotion_rows>,
     .guard = wide_without_long_complete_top},
};

// The last row carries neither a pass nor a stage tag; it asks whether the list left by the five
// passes above can already end the road. A promotion that this exit should take into account has
// to stand above it.
constexpr TkxSequenceRow kx_full_first_promotion_rows[] = {
    {.name = "strongest-short-exact-0", .run = list_row<promote_strongest_short_exact_candidate>, .stage = u"texactd0"},
    {.name = "head-tail-0", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3210"},
    {.name = "latest-user-choice-0", .run = list_row<promote_latest_user_choice>, .stage = u"tuser0"},
    {.name = "two-word-split-0", .run = wide_list_row<promote_two_word_split_candidate>, .stage = u"ttail0"},
    {.name = "visible-promotions-0", .run = group_rows<kx_full_visible_rows>, .stage = u"tvisprep0"},
    {.name = "prepostvis", .exit = prepostvis_exit, .finish = finish_fast_line},
};

// The closing sort goes with the short exit, which judges the top. The sort orders by score again,
// so a place given by an earlier promotion lasts only as far as the candidate's score supports it.
constexpr TkxSequenceRow kx_full_first_repair_rows[] = {
    {.name = "prefix-repair-0", .stage = u"tpref0"},
    {.name = "head-tail-1", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3211"},
    {.name = "light-sort-0",
     .run = list_row<sort_candidates_lightweight>,
     .exit = short_fast_exit,
     .finish = finish_summary},
};

// Chains.
constexpr TkxSequenceRow kx_full_chain_prefix_rows[] = {
    {.name = "chain-prefix-visible", .run = list_row<ensure_chain_prefix_candidate_visible>, .stage = u"txcp"},
    {.name = "chain-prefix-mark", .run = target_mark_row<4096>},
    {.name = "window-assembled", .run = list_row<promote_window_assembled_sentence>, .stage = u"tvpc"},
    {.name = "window-assembled-mark", .run = target_mark_row<8192>},
};

// The mark rows follow the pass whose effect they record, so a debug target can be traced to the
// stage that changed it. The chains mark stands outside the chain-prefix group and is therefore
// set even when that group's guard is false.
constexpr TkxSequenceRow kx_full_chain_rows[] = {
    {.name = "full-window-0", .run = list_row<promote_best_full_window_candidate>, .stage = u"tvfull"},
    {.name = "full-exact-chain-0",
     .run = wide_unless_long_top_row<ensure_full_exact_chain_visible, kSkipFx>,
     .stage = u"tfx"},
    {.name = "chunk-chain-0", .run = list_row<ensure_chunk_chain_visible>, .stage = u"txcc"},
    {.name = "chunk-chain-mark", .run = target_mark_row<2048>},
    {.name = "chain-prefix", .run = group_rows<kx_full_chain_prefix_rows>, .guard = chain_prefix_wanted},
    {.name = "chains-mark", .run = target_mark_row<16384>, .exit = postchain_exit, .finish = finish_fast_line},
};

// Second half.
constexpr TkxSequenceRow kx_full_mid_length_rows[] = {
    {.name = "particle-tail-and-segment-dp", .run = group_rows<kx_particle_tail_and_segment_dp_rows>},
    {.name = "chunk-chain-1", .run = list_row<ensure_chunk_chain_visible>},
};

// Several passes come back here, such as the three-syllable head and tail, because the rows
// between them can change the top again. A new pass that moves the top belongs above the last
// repeat that should react to it. The locked candidate is promoted last, so the prewindow exit
// sees the list after that.
constexpr TkxSequenceRow kx_full_second_half_rows[] = {
    {.name = "covering-partial-0", .run = list_row<promote_covering_weighted_partial>, .stage = u"tprefix0"},
    {.name = "longest-partial-0", .run = list_row<promote_longest_weighted_partial>, .stage = u"tdictprefix0"},
    {.name = "strong-long-0", .run = list_row<promote_best_complete_long_candidate>, .stage = u"tstrongprefix0"},
    {.name = "particle-measure-tails-0", .run = list_row<apply_particle_and_measure_word_tails>, .stage = u"tmodal0"},
    {.name = "mid-length-sentences", .run = group_rows<kx_full_mid_length_rows>, .guard = mid_length_full_pinyin},
    {.name = "full-query-visible-1",
     .run = wide_unless_long_top_row<ensure_full_query_exact_complete_candidate_visible, kSkipFqv1>,
     .stage = u"tfqv1"},
    {.name = "head-tail-2", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3212"},
    {.name = "strong-long-1", .run = list_row<promote_best_complete_long_candidate>, .stage = u"tstrongprefix1"},
    {.name = "full-exact-chain-1",
     .run = unless_long_top_row<ensure_full_exact_chain_visible, kSkipFx2>,
     .guard = no_complete_of_the_key,
     .stage = u"tfx2"},
    {.name = "top-partial-extension", .run = list_row<promote_complete_extension_of_top_partial>, .stage = u"textend0"},
    {.name = "particle-measure-tails-1", .run = list_row<apply_particle_and_measure_word_tails>, .stage = u"tmodal1"},
    {.name = "final-particle-sentence-0",
     .run = list_row<promote_sentence_final_particle_sentence>,
     .stage = u"tlemodal0"},
    {.name = "learned-choice-visible", .run = list_row<ensure_key_learned_choice_visible>, .stage = u"tprefq0"},
    {.name = "full-query-visible-2",
     .run = wide_list_row<ensure_full_query_exact_complete_candidate_visible>,
     .stage = u"tfqv2"},
    {.name = "head-tail-3", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3213"},
    {.name = "sub-query-sentence", .run = group_rows<kx_full_subquery_retry_rows>, .stage = u"tss2"},
    {.name = "full-window-1", .run = wide_list_row<promote_best_full_window_candidate>, .stage = u"tvfull3"},
    {.name = "window-supported-0", .run = wide_list_row<promote_window_supported_candidate>, .stage = u"tvsup3"},
    {.name = "locked-complete-0",
     .run = list_row<promote_locked_complete_candidate>,
     .exit = prewindow_exit,
     .finish = finish_fast_line},
};

// The group runs for wide keys alone, and its particle tails follow the window repairs that may
// have changed the top. The oracle group applies the particle tails again without that guard, so
// other keys get them too.
constexpr TkxSequenceRow kx_full_wide_window_rows[] = {
    {.name = "window-repairs", .run = group_rows<kx_window_repair_rows>},
    {.name = "head-tail-4", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "particle-tails-0", .run = list_row<apply_particle_tails>},
    {.name = "window-support-2", .run = group_rows<kx_window_support_rows>},
};

// The exit belongs to the last row, after both oracle steps, so a sentence promoted by them can be
// the top that ends the road. A key that fails the exit keeps the changes made here and carries
// them into the final passes.
constexpr TkxSequenceRow kx_full_oracle_rows[] = {
    {.name = "particle-tails-1", .run = list_row<apply_particle_tails>},
    {.name = "oracle-sentence-0", .run = list_row<promote_oracle_sentence>},
    {.name = "top-oracle-sentence", .run = top_oracle_row, .exit = oracle_exit, .finish = finish_form_d},
};

// Final passes.
constexpr TkxSequenceRow kx_full_query_rows[] = {
    {.name = "full-query-visible-4", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "locked-complete-4", .run = list_row<promote_locked_complete_candidate>},
};

// Repeats the consensus pass of the late exits without the wide restriction, so keys that were
// left out there are covered here.
constexpr TkxSequenceRow kx_full_consensus_rows[] = {
    {.name = "window-consensus-1", .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>},
    {.name = "tail-completion-and-near-duplicate", .run = group_rows<kx_tail_completion_and_near_duplicate_rows>},
};

// The last row's exit is unconditional, so a pass added below it would not be reached. The
// full-query pass appears twice, the second time behind a check for a long complete top, because
// the window, consensus and closing rows in between can displace the candidate it keeps visible.
constexpr TkxSequenceRow kx_full_final_rows[] = {
    {.name = "span-dp-sentence", .run = list_row<promote_span_dp_sentence>, .stage = u"tlexsub"},
    {.name = "resolved-query-visible-0",
     .run = list_row<ensure_resolved_full_query_candidate_visible>,
     .stage = u"tvrs2"},
    {.name = "window-support", .run = group_rows<kx_window_support_rows>, .stage = u"tvsup2"},
    {.name = "full-window-3", .run = list_row<promote_best_full_window_candidate>, .stage = u"tvfull2"},
    {.name = "full-query", .run = group_rows<kx_full_query_rows>, .stage = u"tfqv2"},
    {.name = "head-tail-5", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb321"},
    {.name = "window-consensus", .run = group_rows<kx_full_consensus_rows>, .stage = u"tvcons2"},
    {.name = "closing-promotions", .run = group_rows<kx_timed_closing_rows>},
    {.name = "prefix-repair-2", .stage = u"tpref2"},
    {.name = "full-query-visible-5",
     .run = unless_long_top_row<ensure_full_query_exact_complete_candidate_visible, kSkipFqv3>},
    {.name = "best-exact-complete", .run = list_row<promote_best_exact_complete_candidate>},
    {.name = "measure-word", .run = list_row<promote_measure_word_candidate>},
    {.name = "short-exact-merge", .run = list_row<merge_short_exact_candidates>},
    {.name = "admin-place-alias",
     .run = list_row<demote_admin_place_alias_top>,
     .exit = full_end_exit,
     .finish = finish_full},
};

// The passes of the short-promotions row, in order.
constexpr TkxSequenceRow kx_full_short_promotions_rows[] = {
    {.name = "promote-strongest-short-exact-candidate", .run = list_row<promote_strongest_short_exact_candidate>},
    {.name = "head-tail-and-user-choice", .run = group_rows<kx_head_tail_and_user_choice_rows>},
    {.name = "promote-two-word-split-candidate", .run = list_row<promote_two_word_split_candidate>},
    {.name = "promote-three-syllable-head-tail-2", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "sort-candidates-lightweight", .run = list_row<sort_candidates_lightweight>},
    {.name = "short-promotions-exit", .exit = short_promotions_exit, .finish = finish_summary},
};

// The full road in order: the seed, the list passes, the exits and the long
// sequence.
constexpr TkxSequenceRow kx_full_rows[] = {
    {.name = "apostrophe-seed", .run = context_row<prepare_apostrophe_seed>},
    {.name = "shape-seed", .run = group_rows<kx_full_shape_seed_rows>, .guard = seeded_key},
    {.name = "multi-syllable-seed", .run = group_rows<kx_full_multi_syllable_seed_rows>, .guard = multi_syllable_key},
    {.name = "limit-seed", .run = context_row<limit_seed>},
    {.name = "list-passes", .run = group_rows<kx_full_list_pass_rows>},
    {.name = "partial-final", .run = group_rows<kx_full_partial_final_rows>, .guard = extendable_without_pending_chain},
    // Short full-pinyin keys of at most 3 syllables.
    {.name = "short-partial-top",
     .guard = short_three,
     .exit = short_partial_top_exit,
     .finish = finish_short_partial_top},
    {.name = "short-particle-tail",
     .run = list_row<ensure_sentence_particle_tail_visible>,
     .guard = short_three_over_two,
     .exit = short_particle_tail_exit,
     .finish = finish_summary},
    {.name = "short-promotions", .run = group_rows<kx_full_short_promotions_rows>, .guard = short_three},
    // First half.
    {.name = "first-half", .run = group_rows<kx_full_first_half_rows>},
    {.name = "first-half-promotions", .run = group_rows<kx_full_first_promotion_rows>},
    {.name = "pre-post-exit", .exit = prepost_exit, .finish = finish_fast_line},
    {.name = "first-half-repair", .run = group_rows<kx_full_first_repair_rows>},
    {.name = "learned-repair-exit", .exit = learned_repair_exit, .finish = finish_summary},
    {.name = "mid-exit", .exit = mid_exit, .finish = finish_summary},
    // Sub-query solver.
    {.name = "sub-query", .run = group_rows<kx_subquery_solver_rows>, .stage = u"tss"},
    {.name = "sub-query-settled",
     .run = list_row<mark_subquery_skipped>,
     .exit = sub_query_exit,
     .finish = finish_sub_query},
    // Chains.
    {.name = "chains", .run = group_rows<kx_full_chain_rows>, .guard = chains_wanted},
    // Second half.
    {.name = "second-half", .run = group_rows<kx_full_second_half_rows>},
    {.name = "wide-windows", .run = group_rows<kx_full_wide_window_rows>, .guard = wide_key},
    // Late exits.
    {.name = "stable-post-exit", .exit = stable_post_exit, .finish = finish_form_d},
    {.name = "consensus",
     .run = wide_list_row<ensure_best_exact_window_consensus_complete_candidate_visible>,
     .exit = stable_consensus_exit,
     .finish = finish_fast_form_d},
    {.name = "oracle", .run = group_rows<kx_full_oracle_rows>},
    // Final passes.
    {.name = "final-passes", .run = group_rows<kx_full_final_rows>},
};

}  // namespace

// The frame is made fresh for this run and carries the notes that rows leave for one another, such
// as branch, skip and structured. The order of kx_full_rows is the control flow: a row finds the
// list as the earlier rows left it.
void run_full_road(TkxCandidateBuildContext& ctx) {
  TkxSequenceFrame frame = sequence_frame(ctx);
  run_sequence(kx_full_rows, std::size(kx_full_rows), frame);
}

// Builds a list from the composition itself, without consulting the seed or the road's rows. The
// result holds the shown text as its one basic candidate, with partials added for keys of several
// syllables.
void run_fallback(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  TkxCandidate raw;
  raw.text = ctx.composition().shown_text();
  raw.comment = ctx.key_syllable_text;
  // Score and weight are zero and has_dict_weight is false, so the raw text is not taken for a
  // weighted dictionary entry. The source is set to the rule kind for the same reason.
  raw.score = 0;
  raw.source = cs_rule;
  raw.has_dict_weight = false;
  raw.dict_weight = 0;
  // Replaces whatever the road's list held, so nothing from an earlier attempt is mixed with the
  // fallback.
  out.assign(1, raw);
  // The partials must be added before the window is tidied, and the first syllable's character is
  // made visible last, so that the tidying cannot move it away again. A single-syllable key keeps
  // just the raw candidate.
  if (ctx.multi_syllable) {
    add_leading_single_char_partials(ctx, out);
    tidy_partial_window(ctx, out);
    ensure_first_syllable_char_partial_visible(ctx, out, 1);
  }
  finish_road_inline_with_debug_text(ctx, [&] {
    // The fields seg=0 and fallback=1 are constants that mark this route in the debug line; the
    // other flags are read from the context. Unlike finish_full, the text leaves out the
    // three-syllable notes but still ends with the full-path notes and the top's line.
    std::u16string text = u"multi=" + std::u16string(road_flag(ctx.multi_syllable)) + u" seg=0 dangling=" +
                          std::u16string(road_flag(ctx.has_dangling_initial)) + u" head_only=" +
                          std::u16string(road_flag(ctx.head_only)) + u" runtime=" +
                          std::u16string(road_flag(ctx.runtime_pattern_found)) + u" redup=" +
                          std::u16string(road_flag(ctx.redup_found)) + u" fallback=1" + road_allinit(ctx);
    text += ctx.last_lookup().m_last_full_path_debug_info;
    return text + road_top_debug(ctx);
  });
}

}  // namespace kx
