// The shared pieces of the main lookup road's sub-roads.
#include "engine/roads/kx_roads_frame.h"

#include "engine/roads/kx_roads_state.h"

#include <algorithm>
#include <array>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/solvers/kx_solvers_sub_query.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_long_key_leader.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {

// Collects the key facts once for all rows of a sequence. They are a snapshot: a row that changes
// the key or the syllable count in ctx does not update n, full_pinyin, extendable or wide.
TkxSequenceFrame sequence_frame(TkxCandidateBuildContext& ctx) {
  TkxSequenceFrame f{ctx, road_list(ctx)};
  f.n = ctx.syllable_count;
  f.full_pinyin = key_is_full_pinyin(ctx);
  f.extendable = key_has_extendable_tail_cached(ctx, ctx.lookup_key, f.n);
  f.wide = wide_pass_key(ctx);
  return f;
}

namespace {

// The closing promotions in order, each with the stage the full road times
// it under.
constexpr std::array<TkxSequenceRow, 5> kx_closing_rows_with_stages = {{
    {.name = "oracle-sentence", .run = list_row<promote_oracle_sentence>, .stage = u"toracle2"},
    {.name = "exact-oracle-sentence", .run = list_row<promote_exact_oracle_sentence>, .stage = u"tstricto"},
    {.name = "local-chunk-consensus", .run = list_row<promote_local_chunk_consensus_candidate>, .stage = u"tlatexc"},
    {.name = "resolved-query-visible",
     .run = list_row<ensure_resolved_full_query_candidate_visible>,
     .stage = u"tvrs3"},
    {.name = "sub-span-sentence", .run = list_row<promote_subspan_assembled_sentence>, .stage = u"tvrsa"},
}};

// Works on its own copy of the rows and blanks only the stage. Both tables below thus come from
// one list, so a row added or moved there changes the timed and the untimed sequence alike.
constexpr std::array<TkxSequenceRow, 5> without_stages(std::array<TkxSequenceRow, 5> rows) {
  for (TkxSequenceRow& row : rows) row.stage = {};
  return rows;
}

}  // namespace

const std::array<TkxSequenceRow, 5> kx_closing_rows = without_stages(kx_closing_rows_with_stages);
const std::array<TkxSequenceRow, 5> kx_timed_closing_rows = kx_closing_rows_with_stages;

// Passes on only whether run_road_rows answered a row, not which one it was.
bool run_sequence(const TkxSequenceRow* rows, std::size_t count, TkxSequenceFrame& frame) {
  return run_road_rows(rows, count, frame.ctx.road_trace, frame) != nullptr;
}

namespace {

// Runs the source on the key into scratch_list; a list it found joins the
// road's list behind it.
void merge_source_behind(TkxCandidateBuildContext& ctx, TkxCandidateList& out, TkxKeySource source) {
  // Emptied first so that entries of an earlier source cannot slip in with this one's. Anything a
  // caller still needs from scratch_list must be taken before this call.
  ctx.scratch_list.clear();
  if (source(ctx, ctx.lookup_key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
}

}  // namespace

// Each source is merged behind what is already there, so the order of the calls sets precedence:
// all-but-last syllables, exact prefix words, then the heads. The answer tells only whether a safe
// fragment was found, and is false when none was asked for.
bool gather_leading_partials(TkxSequenceFrame& f, TkxHeadSources heads, bool with_safe_fragment) {
  TkxCandidateBuildContext& ctx = f.ctx;
  merge_source_behind(ctx, f.out, build_all_but_last_syllable_partials);
  merge_source_behind(ctx, f.out, lookup_exact_leading_prefix_candidates);
  if (heads == TkxHeadSources::head_splits) {
    merge_source_behind(ctx, f.out, build_head_split_partials);
  } else {
    merge_source_behind(ctx, f.out, build_sentence_final_particle_candidates);
    merge_source_behind(ctx, f.out, build_long_key_head_partials);
  }
  // Returning here leaves f.stable_prefix at its former value; it is reset only when the fragment
  // is looked for.
  if (!with_safe_fragment) return false;
  const bool found = get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate);
  f.stable_prefix = false;
  if (found) {
    // A fragment counts as a stable prefix when the key's tail is still open or extendable and the
    // key does not end in a particle syllable. It is then not merged but left in
    // ctx.safe_fragment_candidate for the caller to place; otherwise it joins the list behind the
    // others.
    f.stable_prefix = !key_ends_with_particle_syllable(ctx.lookup_key) && key_has_open_or_extendable_tail(ctx);
    if (!f.stable_prefix) merge_behind(ctx, f.out, TkxCandidateList{ctx.safe_fragment_candidate});
  }
  return found;
}

// Replaces out with a copy of working_list, so entries already in out are lost. The fragment must
// join before the page is settled, or it would miss the sort and the tidying.
void seed_from_working_list(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out = ctx.working_list;
  if (get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate))
    merge_behind(ctx, out, TkxCandidateList{ctx.safe_fragment_candidate});
  settle_long_partial_page(ctx, out);
}

// The order matters: the sort would undo the page's placements, and the leader is promoted last so
// that the tidying cannot displace it.
void settle_long_partial_page(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  sort_candidates_lightweight(ctx, out);
  tidy_partial_page(ctx, out);
  promote_long_key_structure_leader(ctx, out);
}

// Sorts and tidies whatever the key, but promotes a partial only when the key does not end in a
// particle syllable. A false answer therefore does not mean that the list is unchanged.
bool rank_partial_page(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  sort_candidates_lightweight(ctx, out);
  tidy_partial_page(ctx, out);
  return !key_ends_with_particle_syllable(ctx.lookup_key) && promote_ranked_partial_unless_weak_complete(ctx, out, 2);
}

// The full exact chain is made visible twice because the two promotions in between can reorder the
// list. The segment step is optional, and the single-character chain is left out for head_only.
void promote_short_chains(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool with_segment_dp) {
  promote_two_word_split_candidate(ctx, out);
  if (with_segment_dp) build_short_segment_dp_candidate(ctx, out);
  ensure_full_exact_chain_visible(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  ensure_full_exact_chain_visible(ctx, out);
  if (!ctx.head_only) ensure_single_char_chain_visible(ctx, out);
}

// The old list is discarded and rebuilt around the fragment. The fragment must not refer to an
// element of list, since assign destroys or overwrites those elements while it still reads the
// argument.
void place_stable_prefix(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidate& fragment) {
  list.assign(1, fragment);
  add_leading_single_char_partials(ctx, list);
  tidy_partial_page(ctx, list);
  // Tidying may empty the list or put another entry in front. In both cases the fragment ends up
  // first; a front entry is overwritten, not shifted down, so the size stays the same.
  if (list.empty())
    list.push_back(fragment);
  else
    list.front() = fragment;
}

void finish_line(TkxSequenceFrame& f, const std::u16string& line) { finalize_candidate_list(f.ctx, line); }
void finish_fast_line(TkxSequenceFrame& f, const std::u16string& line) { finish_fast_path_lookup(f.ctx, line); }
// Shares its name with the finisher that takes a build context; the frame argument selects this
// one.
void finish_inline_line(TkxSequenceFrame& f, const std::u16string& line) { finish_road_inline(f.ctx, line); }

// The text begins with a space so it can be appended straight to a summary line, and is empty when
// there is no top to describe.
std::u16string road_top_debug(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (e.candidates.m_candidates.empty()) return {};
  std::u16string out(1, u' ');
  out += format_top_candidate_debug(e, e.candidates.m_candidates.front());
  return out;
}

void road_debug_note(TkxCandidateBuildContext& ctx, std::u16string_view note) { append_full_path_note(ctx, note); }

// compose is called after the finishing passes and so sees their result, but before the penalty
// filter, so a top it describes may still be filtered out. It must hold a callable, because it is
// called outside debug mode too.
void finish_road_inline_with_debug_text(TkxCandidateBuildContext& ctx, const std::function<std::u16string()>& compose) {
  TkxEngineState& e = road_state(ctx);
  finish_lookup_passes(ctx);
  // The line is composed in every mode and stored in debug mode only.
  const std::u16string debug_text = compose();
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_lookup_debug_extra = debug_text;
  // The filter runs before the top path is recorded, so that the path belongs to the list as it is
  // left. Page and selection then return to the start.
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

// The lambda may capture by reference because it is called before this function returns. Reading
// the top and the path notes inside it delays both until the passes have run.
void finish_road_inline(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finish_road_inline_with_debug_text(
      ctx, [&] { return summary + road_top_debug(ctx) + ctx.last_lookup().m_last_full_path_debug_info; });
}

// Answers a reference to the engine's own list, so changes made through it take effect at once.
TkxCandidateList& road_list(TkxCandidateBuildContext& ctx) { return road_state(ctx).candidates.m_candidates; }

bool top_is_user_word(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = road_list(ctx);
  return !list.empty() && list.front().source == cs_user;
}

// --- Recurring sequences ------------------------------------------------------

void tidy_partial_window(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // A partial is first held within one page; the single-character quota is then applied to that
  // same window.
  keep_partial_candidate_in_top_n(list, max_candidate_page_size());
  ensure_single_char_partials_in_window(ctx, list, max_candidate_page_size(), ctx.single_char_partial_slot);
}

// The first-syllable character has to be placed before the others are ordered around it, and both
// need the window settled first.
void tidy_partial_page(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  tidy_partial_window(ctx, list);
  place_first_syllable_char_partial(ctx, list);
  reorder_around_single_char_partial(ctx, list);
  complete_leading_prefix_candidates(ctx, list);
}

void penalize_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  apply_candidate_penalties(pass_services(ctx), ctx.lookup_key, list);
}

void add_learned_choice_bonuses(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  add_learned_query_choice_bonuses(ctx, ctx.lookup_key, list);
}

// Continuations are added first so that the penalties and rewards after them cover the new entries
// too. The learned-choice bonuses come last, on top of the adjusted scores.
void apply_score_adjustments(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  add_confirmed_prefix_user_continuations(ctx, list);
  penalize_candidates(ctx, list);
  penalize_boundary_shifted_paths(ctx, list);
  reward_long_segment_paths(ctx, list);
  add_learned_choice_bonuses(ctx, list);
}

void apply_particle_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  apply_particle_and_measure_word_tails(ctx, list);
  promote_sentence_final_particle_sentence(ctx, list);
}

// Each promotion works on the order the one before it left, so the long head, coming last, has the
// final say.
void promote_partial_heads(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  promote_covering_weighted_partial(ctx, list);
  promote_longest_weighted_partial(ctx, list);
  promote_long_head_partial(ctx, list);
}

// Copies the head of working_list into the road's list and leaves working_list whole. The room is
// three pages, or one page beyond the single-character partials if that is more, capped at 256.
// With a page of 9 and 30 such partials it is max(27, 39) = 39; a lookup limit of 100 then drops
// to 39, and 50 entries yield the first 39.
void limit_working_list(TkxCandidateBuildContext& ctx) {
  constexpr std::int32_t cap = 256;
  ctx.lookup_limit = candidate_lookup_limit(road_state(ctx));
  ctx.partial_room = 3 * max_candidate_page_size();
  ctx.partial_room =
      std::max(ctx.partial_room, count_single_cjk_partials(ctx.working_list) + max_candidate_page_size());
  ctx.partial_room = std::min(ctx.partial_room, cap);
  ctx.lookup_limit = std::min({ctx.lookup_limit, ctx.partial_room, cap});
  TkxCandidateList& out = road_list(ctx);
  // A negative limit is raised to 0 before the cast, since it would otherwise turn into a huge
  // unsigned count and let the whole list through.
  const std::size_t take = std::min(ctx.working_list.size(), static_cast<std::size_t>(std::max(ctx.lookup_limit, 0)));
  out.assign(ctx.working_list.begin(), ctx.working_list.begin() + static_cast<std::ptrdiff_t>(take));
}

// A top counts as complete when its comment is blank, and as exact when it has one text unit per
// syllable: 我们 fits a two-syllable key, but not with a comment such as xhao.
bool has_exact_length_complete_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  if (list.empty() || !trim_view(list.front().comment).empty()) return false;
  return count_text_units(road_state(ctx), trim(list.front().text)) == ctx.syllable_count;
}

// Full pinyin of eight syllables with no bare initial and no apostrophe is not wide; a ninth
// syllable makes it so, as does any one of the other conditions.
bool wide_pass_key(TkxCandidateBuildContext& ctx) {
  return !key_is_full_pinyin(ctx) || ctx.syllable_count > 8 || ctx.has_dangling_initial || ctx.has_apostrophe;
}

bool key_has_open_or_extendable_tail(TkxCandidateBuildContext& ctx) {
  return current_key_has_open_tail(ctx) || key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count);
}

// extra is given to the merge first, so its entries lead. The result is assigned only after the
// merge returns, which is why list can serve as both input and target.
void merge_ahead(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidateList& extra) {
  list = merge_candidate_lists(road_state(ctx), extra, list, 0);
}

void merge_behind(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidateList& extra) {
  list = merge_candidate_lists(road_state(ctx), list, extra, 0);
}

// The caller runs a source into scratch_list and passes its answer as produced. The first success
// replaces working_list; each later one goes in front, so after A, B and C succeed the order is C,
// B, A. A failure changes nothing, not even seeded.
bool seed_by(TkxCandidateBuildContext& ctx, bool produced) {
  if (!produced) return false;
  if (ctx.seeded) {
    merge_ahead(ctx, ctx.working_list, ctx.scratch_list);
  } else {
    ctx.working_list = ctx.scratch_list;
    ctx.seeded = true;
  }
  return true;
}

// An empty list answers false without calling the predicate, so predicates can rely on having a
// candidate.
bool top_is(TkxCandidateBuildContext& ctx, bool (*predicate)(TkxCandidateBuildContext&, const TkxCandidate&)) {
  const TkxCandidateList& list = road_list(ctx);
  return !list.empty() && predicate(ctx, list.front());
}

// Has the two-argument form that list_row takes in the solver table below, with
// ctx.subquery_result handed along as the third argument.
void ensure_subquery_sentence_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  ensure_best_subquery_sentence_candidate_visible(ctx, out, ctx.subquery_result);
}

// These two guards are opposites over f.skip, so a row that sets it has to come before the rows
// they guard.
bool skip_chosen(TkxSequenceFrame& f) { return f.skip; }
bool skip_not_chosen(TkxSequenceFrame& f) { return !f.skip; }

namespace {

constexpr std::u16string_view kSkipSubquerySolver = u" tss=[skip-long-partial]";

// Only records its finding in the frame; the false answer lets the sequence go on to the guarded
// rows.
bool long_complete_top_skip_row(TkxSequenceFrame& f) {
  f.skip = is_long_complete_top(f.ctx, f.out);
  return false;
}
// Clears the result as well as marking the skip, so a result from before cannot pass for one of
// this run.
bool skip_subquery_solver_row(TkxSequenceFrame& f) {
  f.ctx.subquery_result = false;
  f.ctx.subquery_skipped = true;
  return false;
}

}  // namespace

// The first row decides, and then exactly one of the other two runs: a long complete top skips the
// solver and leaves the note, any other top has it solved.
const TkxSequenceRow kx_subquery_solver_rows[3] = {
    {.name = "sub-query-long-top", .run = long_complete_top_skip_row},
    {.name = "sub-query-skip", .run = skip_subquery_solver_row, .guard = skip_chosen, .note = kSkipSubquerySolver},
    {.name = "sub-query-solve", .run = list_row<ensure_subquery_sentence_visible>, .guard = skip_not_chosen},
};

// Sets the skipped mark only when there is no sub-query result and the top is an unsettled long
// partial. It does not clear a mark that is already set.
void mark_subquery_skipped(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  if (!ctx.subquery_result && is_unsettled_long_partial_top(ctx, out)) ctx.subquery_skipped = true;
}

void ensure_key_learned_choice_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  ensure_learned_query_choice_visible(ctx, ctx.lookup_key, out);
}

void ensure_chunk_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false);
}

// Called without the safe fragment, so f.stable_prefix and ctx.safe_fragment_candidate keep their
// values, and the answer carries nothing worth keeping.
bool long_head_partials_row(TkxSequenceFrame& f) {
  gather_leading_partials(f, TkxHeadSources::particle_and_long_heads, false);
  return false;
}

// Keeps the promotion's answer in the frame for later use instead of returning it, so a successful
// promotion does not end the sequence.
bool top_oracle_row(TkxSequenceFrame& f) {
  f.oracle = promote_top_oracle_sentence(f.ctx, f.out);
  return false;
}

}  // namespace kx
