/*
 * Finishes the context's candidate list on one of four roads: a trailing-particle road, a two-word
 * road, a quick three-syllable road or, when none of these fits, a quality road.
 * try_prefix_partial_fast_path first enriches and filters the list, then tests for the roads in
 * that order. All steps edit the one list held by the context, while TkxPrefixPartialCall carries
 * the flags, side lists and counts between them. The quick and quality roads are tables of timed
 * rows that depend on their order, since each pass works on what the earlier ones left. Each road
 * ends with page and selection at zero.
 */
#include "engine/finishing/kx_finishing_prefix_partial.h"

#include <algorithm>
#include <iterator>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_prefix_filters.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_short_pair_evidence_memo.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/partials/kx_partials_particle_phrase.h"
#include "engine/partials/kx_partials_prefix_support.h"
#include "engine/partials/kx_partials_top_path.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/sorting/kx_sorting_candidate_sort.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/sources/kx_sources_compositions.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sources/kx_sources_short_pairs.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/sources/kx_sources_three_syllable.h"
#include "engine/spans/kx_spans_path_quality.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {
namespace {

// Returns the context's own list, not a copy. A reference to it stays good when a pass assigns a
// new list, but references to single candidates do not.
TkxCandidateList& candidates(TkxCandidateBuildContext& ctx) { return ctx.candidate_list(); }

// The front list is only read, so the call's particle list keeps its contents and
// takes_particle_road can still test it afterwards.
void merge_in_front_and_sort(TkxCandidateBuildContext& ctx, const TkxCandidateList& front) {
  TkxCandidateList& list = candidates(ctx);
  list = merge_candidate_lists(ctx.mode(), front, list, 0);
  sort_candidates_lightweight(ctx, list);
}

void merge_duplicates(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  // Reset on each run, so dedupe_note reports the last merge and not a sum over the road.
  call.duplicate_count = 0;
  merge_duplicate_candidates(ctx, candidates(ctx), call.duplicate_count);
}

std::u16string dedupe_note(const TkxPrefixPartialCall& call) {
  // A count of 3 gives " dedupe=3"; a count of 0 adds nothing to the line.
  return call.duplicate_count > 0 ? u" dedupe=" + int_to_text(call.duplicate_count) : std::u16string();
}

// The notes of the quick and quality roads after their marker.
std::u16string road_notes(TkxCandidateBuildContext& ctx, const TkxPrefixPartialCall& call) {
  // Reads what the passes left in the last-lookup state, so it has to be called after they have
  // run. The fragments are joined as they are, without separators.
  const TkxLastLookupState& last = ctx.last_lookup();
  std::u16string notes;
  if (last.m_last_three_syllable_partial_preference_kind > 0)
    notes += u" b3pref=" + int_to_text(last.m_last_three_syllable_partial_preference_kind);
  notes += last.m_last_three_syllable_partial_debug_info;
  notes += top_list_note(ctx);
  notes += last.m_last_full_path_debug_info;
  if (call.misaligned_count > 0) notes += u" filter_prefix_misaligned=" + int_to_text(call.misaligned_count);
  notes += dedupe_note(call);
  return notes;
}

// The particle list from the trailing-particle split, merged in front and
// sorted, then the two prefix filters.
bool merge_particle_split(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  // Cleared first because takes_particle_road reads a non-empty list as proof that this key has a
  // split.
  call.particle_list.clear();
  if (!build_trailing_particle_split_candidates(ctx, ctx.lookup_key, call.particle_list)) return false;
  merge_in_front_and_sort(ctx, call.particle_list);
  // This filter zeroes the misaligned count before it counts, while the spelling filter after it
  // leaves the count alone. Both run after the merge so that the split's own candidates are judged
  // as well.
  filter_misaligned_prefix_fast_path_candidates(ctx, candidates(ctx), call.misaligned_count);
  filter_unspelled_prefix_fast_path_candidates(ctx, candidates(ctx));
  return true;
}

// The first particle road's test.
bool takes_particle_road(TkxCandidateBuildContext& ctx, const TkxPrefixPartialCall& call) {
  const std::int32_t n = ctx.syllable_count;
  // Keys of other lengths never qualify, even with a filled particle list. The list is tested
  // first because that costs less than a search for a complete candidate ending in a particle.
  return (n == 3 || n == 4) && (!call.particle_list.empty() || has_particle_ending_complete(ctx));
}

void merge_pair_list(TkxCandidateBuildContext& ctx, const TkxPrefixPartialCall& call) {
  // An empty pair list skips the sort as well as the merge, so the order built by earlier
  // promotions stays as it is.
  if (!call.pair_list.empty()) merge_in_front_and_sort(ctx, call.pair_list);
}

// What both short roads run once their pairs are merged: the particle split,
// the partials completed with a trailing particle, the four-syllable filters,
// the two- and three-syllable pairs kept visible, the duplicates merged.
void settle_pairs_and_partials(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  TkxCandidateList& list = candidates(ctx);
  // The particle and measure-word tails are applied only when the split really changed the list.
  if (merge_particle_split(ctx, call)) apply_particle_and_measure_word_tails(ctx, list);
  complete_partials_with_trailing_particle(ctx, list);
  filter_four_syllable_split_candidates(ctx, list);
  filter_four_syllable_partial_candidates(ctx, list);
  ensure_two_syllable_single_pairs_visible(ctx, list);
  ensure_three_syllable_pairs_visible(ctx, list);
  // Merged last so that it covers whatever the steps above put into the list.
  merge_duplicates(ctx, call);
}

void order_partials_on_four_syllable_raw_prefix(TkxCandidateBuildContext& ctx) {
  // The flag is set from the summary at the start of try_prefix_partial_fast_path; both it and a
  // length of four are needed.
  if (ctx.last_lookup().m_last_lookup_prefix_partial_fast && ctx.syllable_count == 4)
    order_partials_by_head_length(ctx, candidates(ctx));
}

// The road has reordered the list, so an old page or selection index would point at a different
// candidate.
void leave_page_zero(TkxCandidateBuildContext& ctx) {
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

// Runs after promote_four_syllable_two_word_top has accepted the top. It filters by spelling, adds
// partials, promotes heads, then merges the pairs and settles the list. The explicit apostrophes
// are applied after that, so they also bind the candidates added on the way.
void run_two_word_road(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  TkxCandidateList& list = candidates(ctx);
  filter_unspelled_prefix_fast_path_candidates(ctx, candidates(ctx));
  apply_particle_and_measure_word_tails(ctx, list);
  merge_duplicates(ctx, call);
  add_leading_single_char_partials(ctx, list);
  add_top_candidate_prefix_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  merge_short_exact_candidates(ctx, list);
  reorder_around_single_char_partial(ctx, list);
  promote_four_syllable_short_head_partials(ctx, list);
  promote_head_word_partials(ctx, list);
  promote_multi_char_partials_after_single(ctx, list);
  drop_unsupported_zero_initial_user_pairs(ctx, candidates(ctx), call.misaligned_count);
  // With pairs present this sorts the whole list, so the order left by the promotions above holds
  // only when the pair list is empty.
  merge_pair_list(ctx, call);
  settle_pairs_and_partials(ctx, call);
  filter_candidates_by_explicit_apostrophes(ctx, list);
  drop_single_astral_char_candidates(list);
  order_partials_on_four_syllable_raw_prefix(ctx);
  ranking_services(ctx).filter_penalized_candidates();
  // Follows the penalty filter so that the recorded top path is taken from the candidates that
  // remain.
  ranking_services(ctx).update_last_ranked_top_path();
  ctx.last_lookup().note_route_marker(TkxRouteMarker::short_complete);
  if (ctx.mode().debug_mode)
    ctx.last_lookup().m_last_lookup_debug_extra =
        call.summary + u" shortcompletefast=1" + top_list_note(ctx) + dedupe_note(call);
}

// One call's run of a road's timed stages: the lookup and the call. Each
// stage is a row the runner times, its field written (debug mode) only when
// time passed during it.
struct TkxPrefixPartialRun {
  // Both members are references, so the run must not outlive the call whose list, flags and counts
  // it works on.
  TkxCandidateBuildContext& ctx;
  TkxPrefixPartialCall& call;
};
using R = TkxPrefixPartialRun;
using TkxPrefixPartialRow = TkxRoadRow<R>;

TkxCandidateBuildContext& row_context(R& f) { return f.ctx; }

constexpr TkxStageSpan kIfElapsed = TkxStageSpan::step_if_elapsed;

// A pass over the list as a stage.
template <void (*pass)(TkxCandidateBuildContext&, TkxCandidateList&)>
bool list_stage(R& f) {
  // The pass is a template argument, which turns any function of this signature into a plain
  // function pointer that a constexpr row can hold.
  pass(f.ctx, candidates(f.ctx));
  return false;
}
bool penalized_filter_stage(R& f) {
  ranking_services(f.ctx).filter_penalized_candidates();
  return false;
}
bool ranked_top_path_stage(R& f) {
  ranking_services(f.ctx).update_last_ranked_top_path();
  return false;
}

// --- The quick three-syllable road ---------------------------------------------

bool three_syllables(R& f) { return f.ctx.syllable_count == 3; }
// The one-plus-two candidates come in first, so that both the self-drop filter and the merging of
// duplicates see them.
bool quick_three_stage(R& f) {
  ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(f.ctx, candidates(f.ctx));
  apply_self_drop_filter(f.ctx);
  merge_duplicates(f.ctx, f.call);
  return false;
}
// quality_stage follows the same sequence from the leading single characters to the first-syllable
// partial, with one extra pass in between. A change of order here usually has to be weighed there
// too.
bool quick_visible_stage(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList& list = candidates(ctx);
  add_leading_single_char_partials(ctx, list);
  add_top_candidate_prefix_partials(ctx, list);
  // The caller of the fast path decides on this step through complete_initial_tail.
  if (f.call.complete_initial_tail) add_initial_letter_completion(ctx, list);
  promote_best_exact_complete_candidate(ctx, list);
  add_top_path_segment_prefix_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  merge_short_exact_candidates(ctx, list);
  return false;
}
bool astral_drop_stage(R& f) {
  drop_single_astral_char_candidates(candidates(f.ctx));
  return false;
}
// Promotes the three-syllable heads, filters the result, then merges the character pairs and
// settles the list.
bool quick_heads_stage(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxPrefixPartialCall& call = f.call;
  TkxCandidateList& list = candidates(ctx);
  promote_three_syllable_head_candidate(ctx, list);
  promote_best_head_word_partial(ctx, list);
  filter_unsupported_three_syllable_candidates(ctx, candidates(ctx), call.misaligned_count);
  filter_misaligned_prefix_fast_path_candidates(ctx, candidates(ctx), call.misaligned_count);
  filter_unspelled_prefix_fast_path_candidates(ctx, candidates(ctx));
  // The pairs have not been through the filters above, so both prefix filters run again after the
  // merge. Without pairs the second round is skipped.
  if (!call.pair_list.empty()) {
    merge_in_front_and_sort(ctx, call.pair_list);
    filter_misaligned_prefix_fast_path_candidates(ctx, candidates(ctx), call.misaligned_count);
    filter_unspelled_prefix_fast_path_candidates(ctx, candidates(ctx));
  }
  settle_pairs_and_partials(ctx, call);
  return false;
}

// Only the first row has a guard. The penalty filter stands after the last stage that merges
// candidates, and the ranked top path after the filter, so the path is taken from the finished
// list.
constexpr TkxPrefixPartialRow kx_quick_three_syllable_rows[] = {
    {.name = "pfquick3",
     .run = quick_three_stage,
     .guard = three_syllables,
     .stage = u"pfquick3",
     .stage_span = kIfElapsed},
    {.name = "pfquickvis", .run = quick_visible_stage, .stage = u"pfquickvis", .stage_span = kIfElapsed},
    {.name = "pfquickapo",
     .run = list_stage<filter_candidates_by_explicit_apostrophes>,
     .stage = u"pfquickapo",
     .stage_span = kIfElapsed},
    {.name = "pfquickbmp", .run = astral_drop_stage, .stage = u"pfquickbmp", .stage_span = kIfElapsed},
    {.name = "pfquick312", .run = quick_heads_stage, .stage = u"pfquick312", .stage_span = kIfElapsed},
    {.name = "pfquickrefresh", .run = penalized_filter_stage, .stage = u"pfquickrefresh", .stage_span = kIfElapsed},
    {.name = "pfquickrank", .run = ranked_top_path_stage, .stage = u"pfquickrank", .stage_span = kIfElapsed},
};

// The count travels separately because the array arrives as a bare pointer. The trace is local and
// new for each run, so nothing carries over to the next call.
void run_prefix_partial_rows(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call, const TkxPrefixPartialRow* rows,
                             std::size_t count) {
  TkxPrefixPartialRun run{ctx, call};
  TkxRoadTrace trace;
  run_road_rows(rows, count, trace, run);
}

void run_quick_three_syllable_road(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  run_prefix_partial_rows(ctx, call, kx_quick_three_syllable_rows, std::size(kx_quick_three_syllable_rows));
  // Noted after the rows have run, and before the debug line and the closing perf line are
  // written.
  ctx.last_lookup().note_route_marker(TkxRouteMarker::prefix_partial);
  if (ctx.mode().debug_mode)
    ctx.last_lookup().m_last_lookup_debug_extra = call.summary + u" prefixpartialfast=1" + road_notes(ctx, call);
  // Again, so that the total covers the whole road.
  write_full_perf_line(ctx);
}

// --- The quality road -----------------------------------------------------------

bool full_passes(R& f) { return f.call.full_passes; }
// Needs all three: the full passes, a key made of full pinyin, and at least four syllables. A
// three-syllable key therefore skips the tail completion.
bool full_passes_on_long_full_pinyin(R& f) {
  return f.call.full_passes && key_reading(f.ctx).is_full_pinyin_key(f.ctx.lookup_key) && f.ctx.syllable_count >= 4;
}
bool full_passes_on_unsettled_top(R& f) { return f.call.full_passes && !top_is_settled_full_length(f.ctx); }
// A top that is missing, a partial of one character, or composed of single
// characters.
bool full_passes_on_weak_top(R& f) {
  if (!f.call.full_passes) return false;
  TkxCandidateBuildContext& ctx = f.ctx;
  const TkxCandidateList& list = candidates(ctx);
  // Emptiness is tested first because front() on an empty list is undefined. A partial 你 counts as
  // weak; a partial 你好 does so only if the path memory says it was composed of single characters.
  return list.empty() ||
         (is_partial_candidate(list.front()) && candidate_char_count(key_reading(ctx), list.front()) < 2) ||
         segment_path_memory(ctx).is_char_composed(ctx.lookup_key, list.front());
}
// The short exact candidates are merged after the filter, so this run of it cannot drop them.
bool self_drop_stage(R& f) {
  apply_self_drop_filter(f.ctx);
  merge_short_exact_candidates(f.ctx, candidates(f.ctx));
  return false;
}
// The one place on these roads that uses the full sort; the merges elsewhere use the lightweight
// one. The promotions in later rows move single entries, so they have to come after it.
bool sort_stage(R& f) {
  sort_candidates(f.ctx, candidates(f.ctx));
  return false;
}
// Serves two rows with different guards, an unsettled top and a weak top. A list that meets both
// goes through the promotion twice.
bool ranked_partial_phrase_stage(R& f) {
  promote_ranked_partial_phrase(f.ctx, candidates(f.ctx), 2);
  return false;
}
// The short exact candidates are merged again here because the sort and promotions since pfself
// have rearranged the list.
bool natural_leader_stage(R& f) {
  promote_long_key_structure_leader(f.ctx, candidates(f.ctx));
  merge_short_exact_candidates(f.ctx, candidates(f.ctx));
  return false;
}
// Has no guard, so it also runs when the caller asked for no full passes. It goes from additions
// and promotions to filters, then to head promotions and the four-syllable cleanup.
bool quality_stage(R& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxPrefixPartialCall& call = f.call;
  TkxCandidateList& list = candidates(ctx);
  promote_measure_word_candidate(ctx, list);
  merge_short_exact_candidates(ctx, list);
  add_leading_single_char_partials(ctx, list);
  add_top_candidate_prefix_partials(ctx, list);
  // Runs before the exact promotion below, so that promotion works on a list whose place alias has
  // already been moved down.
  demote_admin_place_alias_top(ctx, list);
  if (call.complete_initial_tail) add_initial_letter_completion(ctx, list);
  promote_best_exact_complete_candidate(ctx, list);
  add_top_path_segment_prefix_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  drop_unsupported_zero_initial_user_pairs(ctx, candidates(ctx), call.misaligned_count);
  // Comes after the partials are added, so they must respect the typed apostrophes as well.
  filter_candidates_by_explicit_apostrophes(ctx, list);
  apply_self_drop_filter(ctx);
  drop_single_astral_char_candidates(list);
  promote_three_syllable_head_candidate(ctx, list);
  promote_best_head_word_partial(ctx, list);
  // Repeated so that its verdict also covers the list as the two head promotions left it.
  drop_unsupported_zero_initial_user_pairs(ctx, candidates(ctx), call.misaligned_count);
  // From here to the three-syllable pairs the steps match settle_pairs_and_partials, without its
  // particle split and its merging of duplicates.
  complete_partials_with_trailing_particle(ctx, candidates(ctx));
  filter_four_syllable_split_candidates(ctx, candidates(ctx));
  filter_four_syllable_partial_candidates(ctx, candidates(ctx));
  ensure_two_syllable_single_pairs_visible(ctx, list);
  ensure_three_syllable_pairs_visible(ctx, list);
  // Stands last because a later promotion or insertion would disturb the order by head length.
  order_partials_on_four_syllable_raw_prefix(ctx);
  return false;
}
// The road's line, written before its last refresh (debug mode only).
bool quality_line_row(R& f) {
  // Formatting is skipped outside debug mode. The line puts the notes straight after the summary,
  // without a marker such as the quick road's prefixpartialfast=1.
  if (f.ctx.mode().debug_mode)
    f.ctx.last_lookup().m_last_lookup_debug_extra = f.call.summary + road_notes(f.ctx, f.call);
  return false;
}

// Without full_passes each row up to pfnatural is skipped and the road starts at pfrefresh1. The
// penalty filter runs on both sides of pfquality because that stage adds candidates again. The
// line and the top path have no stage label.
constexpr TkxPrefixPartialRow kx_quality_rows[] = {
    {.name = "pf321",
     .run = list_stage<promote_three_syllable_head_tail>,
     .guard = full_passes,
     .stage = u"pf321",
     .stage_span = kIfElapsed},
    {.name = "pf123",
     .run = list_stage<ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible>,
     .guard = full_passes,
     .stage = u"pf123",
     .stage_span = kIfElapsed},
    {.name = "pffqfast",
     .run = list_stage<ensure_strong_exact_entry_visible>,
     .guard = full_passes,
     .stage = u"pffqfast",
     .stage_span = kIfElapsed},
    {.name = "pfself", .run = self_drop_stage, .guard = full_passes, .stage = u"pfself", .stage_span = kIfElapsed},
    {.name = "pfexactspan",
     .run = list_stage<apply_exact_window_repair>,
     .guard = full_passes,
     .stage = u"pfexactspan",
     .stage_span = kIfElapsed},
    {.name = "pfsort", .run = sort_stage, .guard = full_passes, .stage = u"pfsort", .stage_span = kIfElapsed},
    {.name = "pftailpartial",
     .run = list_stage<promote_incomplete_tail_completion>,
     .guard = full_passes_on_long_full_pinyin,
     .stage = u"pftailpartial",
     .stage_span = kIfElapsed},
    {.name = "pfstable",
     .run = ranked_partial_phrase_stage,
     .guard = full_passes_on_unsettled_top,
     .stage = u"pfstable",
     .stage_span = kIfElapsed},
    {.name = "pfstable2",
     .run = ranked_partial_phrase_stage,
     .guard = full_passes_on_weak_top,
     .stage = u"pfstable2",
     .stage_span = kIfElapsed},
    {.name = "pfnatural",
     .run = natural_leader_stage,
     .guard = full_passes,
     .stage = u"pfnatural",
     .stage_span = kIfElapsed},
    {.name = "pfrefresh1", .run = penalized_filter_stage, .stage = u"pfrefresh1", .stage_span = kIfElapsed},
    {.name = "pfquality", .run = quality_stage, .stage = u"pfquality", .stage_span = kIfElapsed},
    {.name = "quality-line", .run = quality_line_row},
    {.name = "pfrefresh2", .run = penalized_filter_stage, .stage = u"pfrefresh2", .stage_span = kIfElapsed},
    {.name = "ranked-top-path", .run = ranked_top_path_stage},
};

void run_quality_road(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  run_prefix_partial_rows(ctx, call, kx_quality_rows, std::size(kx_quality_rows));
}

}  // namespace

// Lifts complete phrases with a trailing particle above the partials, then sorts, filters and adds
// the leading partials. Several branches of try_prefix_partial_fast_path end here, so it does its
// own sort, perf line and page reset.
void finish_short_particle_tail_path(TkxCandidateBuildContext& ctx, TkxPrefixPartialCall& call) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxCandidateList& list = candidates(ctx);
  // A separate flag is needed because a score may be zero or negative: with a single partial at -5
  // the best must be -5, not the initial 0.
  bool has_partial = false;
  std::int32_t best_partial = 0;
  for (const TkxCandidate& c : list) {
    if (!is_partial_candidate(c)) continue;
    best_partial = has_partial ? std::max(best_partial, c.score) : c.score;
    has_partial = true;
  }
  if (has_partial) {
    // With a best partial of 900 a complete phrase at 850 or 900 is set to 964, while one at 901
    // already leads and keeps its score.
    const std::int32_t raised = best_partial + 64;
    for (const TkxCandidate& phrase : call.particle_list) {
      if (is_partial_candidate(phrase) || trim_view(phrase.text).empty()) continue;
      for (TkxCandidate& c : list) {
        if (is_partial_candidate(c) || !same_candidate_text(c, phrase.text) || c.score > best_partial) continue;
        c.score = raised;
        // One raise for each phrase is enough; further entries with the same text keep their
        // scores.
        break;
      }
    }
    std::u16string particle_key, particle_char, head_key;
    // A second pass for complete texts that end in the key's particle but are not in the particle
    // list.
    if (ranking.split_trailing_particle(ctx.lookup_key, particle_key, particle_char, head_key) &&
        !particle_char.empty()) {
      for (TkxCandidate& c : list) {
        if (is_partial_candidate(c) || c.score > best_partial) continue;
        const std::u16string text = trim(c.text);
        // At least two characters are required, so the particle alone is not raised above the
        // partials.
        if (reading.count_text_units(text) >= 2 && ends_with(text, particle_char)) c.score = raised;
      }
    }
  }
  // The raised scores do not move anything until the list is sorted again.
  sort_candidates_lightweight(ctx, list);
  filter_misaligned_prefix_fast_path_candidates(ctx, candidates(ctx), call.misaligned_count);
  filter_unspelled_prefix_fast_path_candidates(ctx, candidates(ctx));
  // Added after the prefix filters, so those filters do not judge these partials on this road.
  add_leading_single_char_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  merge_duplicates(ctx, call);
  drop_single_astral_char_candidates(list);
  order_partials_on_four_syllable_raw_prefix(ctx);
  // Comes after the sort and the head-length order, either of which could move the evidence text
  // away from the front again.
  if (!call.particle_evidence_text.empty()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Only an entry with a blank comment qualifies, so a partial with the same text is passed
      // over. The loop stops after the move, since the positions behind it have shifted.
      if (!trim_view(list[i].comment).empty() || list[i].text != call.particle_evidence_text) continue;
      move_list_entry(list, static_cast<std::int32_t>(i), 0);
      break;
    }
  }
  ranking_services(ctx).filter_penalized_candidates();
  ranking_services(ctx).update_last_ranked_top_path();
  if (ctx.mode().debug_mode)
    ctx.last_lookup().m_last_lookup_debug_extra =
        call.summary + u" shortparticletailfast=1" + top_list_note(ctx) + dedupe_note(call);
  write_full_perf_line(ctx);
  leave_page_zero(ctx);
}

// Each early return below follows a road that has already reset the page. The order of the tests
// matters: particle roads are tried before the finishing passes, the two-word road after them, and
// the quick and quality roads last.
void try_prefix_partial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary,
                                  bool run_finishing_passes, bool full_passes, bool complete_initial_tail) {
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxPrefixPartialCall call;
  call.summary = summary;
  call.run_finishing_passes = run_finishing_passes;
  call.full_passes = full_passes;
  call.complete_initial_tail = complete_initial_tail;
  const std::int32_t n = ctx.syllable_count;

  // Read from the summary, which is formatted in every mode.
  ctx.last_lookup().m_last_lookup_prefix_partial_fast = summary_marks_prefix_partial(summary);

  // Fuzzy heads are merged behind the existing list, not in front as the particle and pair lists
  // are, and the sort then places them.
  TkxCandidateList fuzzy_heads;
  if (build_fuzzy_head_partial_candidates(ctx, ctx.lookup_key, fuzzy_heads)) {
    TkxCandidateList& list = candidates(ctx);
    list = ranking.merge_candidate_lists(list, fuzzy_heads, 0);
    sort_candidates_lightweight(ctx, list);
  }
  ensure_three_syllable_pairs_visible(ctx, candidates(ctx));
  merge_particle_split(ctx, call);
  complete_partials_with_trailing_particle(ctx, candidates(ctx));
  // Leaves its text in call.particle_evidence_text, which finish_short_particle_tail_path later
  // moves to the front.
  seed_particle_tail_phrase_candidate(ctx, call.particle_evidence_text);

  // A key that qualifies here never reaches the finishing passes below, whatever
  // run_finishing_passes says.
  if (takes_particle_road(ctx, call)) {
    if (n == 4) filter_four_syllable_split_candidates(ctx, candidates(ctx));
    finish_short_particle_tail_path(ctx, call);
    return;
  }
  // A second chance for three syllables: no split was found, but a particle may still be attached
  // to candidates already in the list.
  if (n == 3) {
    call.particle_list.clear();
    if (attach_trailing_particle_candidates(ctx, ctx.lookup_key, candidates(ctx), call.particle_list)) {
      TkxCandidateList& list = candidates(ctx);
      // Merged without a sort because finish_short_particle_tail_path sorts after it has raised
      // the scores.
      list = ranking.merge_candidate_lists(call.particle_list, list, 0);
      finish_short_particle_tail_path(ctx, call);
      return;
    }
  }

  if (run_finishing_passes)
    finish_lookup_passes(ctx);
  else
    write_full_perf_line(ctx);

  // The three-syllable character pairs of the key.
  get_three_syllable_char_pair_candidates(ctx, ctx.lookup_key, call.pair_list);

  // The pair list is fetched before this test because the two-word road merges it as well.
  if (promote_four_syllable_two_word_top(ctx, run_finishing_passes)) {
    run_two_word_road(ctx, call);
    leave_page_zero(ctx);
    return;
  }

  // Has to be the first of these filters: it sets misaligned_count to 0, and the three-syllable
  // filter below adds its removals to that count.
  filter_misaligned_prefix_fast_path_candidates(ctx, candidates(ctx), call.misaligned_count);
  drop_unsupported_zero_initial_user_pairs(ctx, candidates(ctx), call.misaligned_count);
  filter_unsupported_three_syllable_candidates(ctx, candidates(ctx), call.misaligned_count);
  filter_four_syllable_split_candidates(ctx, candidates(ctx));
  filter_four_syllable_partial_candidates(ctx, candidates(ctx));
  // Asked again because the finishing passes and filters have changed the list since the first
  // test, so a complete candidate ending in a particle may now be present.
  if (takes_particle_road(ctx, call)) {
    if (n == 4) filter_four_syllable_split_candidates(ctx, candidates(ctx));
    finish_short_particle_tail_path(ctx, call);
    return;
  }
  // The pairs join only after the particle test, so they cannot trigger that road, and after the
  // filters above, which is why quick_heads_stage filters once more after its own merge.
  merge_pair_list(ctx, call);
  merge_duplicates(ctx, call);

  if (is_quick_three_syllable_partial_top(ctx, run_finishing_passes))
    run_quick_three_syllable_road(ctx, call);
  else
    run_quality_road(ctx, call);
  // Only the quick and quality roads get here.
  leave_page_zero(ctx);
}

}  // namespace kx
