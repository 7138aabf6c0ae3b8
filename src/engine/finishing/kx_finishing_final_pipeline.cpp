// The final candidate pipeline and the fast-path lookup finisher.
#include "engine/finishing/kx_finishing_final_pipeline.h"

#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/finishing/kx_finishing_alignment.h"
#include "engine/finishing/kx_finishing_constructed_top.h"
#include "engine/finishing/kx_finishing_leaders.h"
#include "engine/finishing/kx_finishing_list_rules.h"
#include "engine/finishing/kx_finishing_structure.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/sources/kx_sources_compositions.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/finishing/kx_finishing_long_list_shapes.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/spans/kx_spans_path_quality.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {

using namespace pipeline_terms;

namespace {

// Returns a reference, so the steps edit the lookup's own list in place.
TkxCandidateList& list_of(TkxCandidateBuildContext& ctx) { return ctx.candidate_list(); }
// Segment candidates are shown for this composition ("segment_candidates_on"):
// the head-only segmentation flag of the key set-up.
bool segment_candidates_on(const TkxCandidateBuildContext& ctx) { return ctx.head_only; }
// Both bounds are included, so 4 and 6 accept keys of four, five and six syllables; a low bound of
// 0 leaves only the upper limit.
bool full_pinyin_n(TkxCandidateBuildContext& ctx, std::int32_t low, std::int32_t high) {
  return key_is_full_pinyin(ctx) && ctx.syllable_count >= low && ctx.syllable_count <= high;
}

// Steps 2 and 3 of the general road, run before and after the finishing passes.
void chain_and_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // Only the chain depends on the key's length and on segmentation; the tails below are applied
  // for every key.
  if (!segment_candidates_on(ctx) && full_pinyin_n(ctx, 4, 6)) ensure_single_char_chain_visible(ctx, list);
  apply_particle_and_measure_word_tails(ctx, list);
}

// A count of zero or less writes nothing, so a field in the summary means that something was
// counted: 3 under dedupe gives " dedupe=3".
void append_count(std::u16string& line, std::u16string_view name, std::int32_t count) {
  if (count <= 0) return;
  line += u' ';
  line += name;
  line += u'=';
  line += int_to_text(count);
}

void write_top_and_notes(TkxCandidateBuildContext& ctx, std::u16string& line) {
  // front() needs a non-empty list, and the filters can leave it empty.
  if (!ctx.candidate_list().empty()) line += u' ' + learned_evidence(ctx).describe_top(ctx.candidate_list().front());
  // Appended without a space, so this text has to bring its own separator.
  if (!ctx.last_lookup().m_last_full_path_debug_info.empty()) line += ctx.last_lookup().m_last_full_path_debug_info;
}

using Ctx = TkxCandidateBuildContext;
using Frame = TkxFinalPipelineFrame;

// A step of a road of the pipeline as a row: it changes the list and never
// ends the road.
template <void (*step)(Ctx&, Frame&, TkxCandidateList&)>
bool pipeline_row(Ctx& ctx, Frame& f) {
  // The step is a template argument, so each row holds a plain function pointer and the road
  // tables can be constexpr. The list is fetched anew for each row.
  step(ctx, f, list_of(ctx));
  return false;
}

// --- The short two-syllable road ---------------------------------------------------

void finishing_passes(Ctx& ctx, Frame&, TkxCandidateList&) { finish_lookup_passes(ctx); }
// Blank texts go first, so the filter judges only candidates with a text. The number removed is
// kept in constructed_filter_count and shows up as filter_constructed in the summary.
void two_syllable_filter(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  drop_blank_text_candidates(list);
  filter_short_two_syllable_candidates(ctx, list, f.constructed_filter_count);
}
// Runs after the two-syllable filter, so a learned choice the filter took out is built again and
// put first.
void learned_choice(Ctx& ctx, Frame&, TkxCandidateList& list) { promote_learned_choice_candidate(ctx, list); }
// The count goes to misaligned_count, which the short road's summary does not print.
void unsupported_pairs(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
}
void short_exact(Ctx& ctx, Frame&, TkxCandidateList& list) { merge_short_exact_candidates(ctx, list); }
// Duplicates are merged before the partials are added, and the reordering comes last because it
// needs the single-character partials in place.
void short_partials(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  merge_duplicate_candidates(ctx, list, f.dedupe_count);
  add_leading_single_char_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  add_top_candidate_prefix_partials(ctx, list);
  reorder_around_single_char_partial(ctx, list);
}
// The pair filter runs a second time because the numeral and apostrophe steps in between can
// change the list it has already judged. The exact merge follows the filters, so what it brings in
// is not taken out by them.
void short_final_filters(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  drop_single_astral_char_candidates(list);
  drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
  ensure_numeral_measure_word_candidate(ctx, list);
  filter_candidates_by_explicit_apostrophes(ctx, list);
  drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
  merge_short_exact_candidates(ctx, list);
  ranking_services(ctx).filter_penalized_candidates();
  // Comes last because it records the path of the top candidate; a later step that changed the top
  // would leave the record describing another candidate.
  ranking_services(ctx).update_last_ranked_top_path();
}

// Each timed step counts from its own start, kept as the lookup's stage tick
// for the finisher's stage of the row that ran the pipeline.
constexpr TkxFinalPipelineRow kx_short_road[] = {
    {.name = "finishing-passes", .run = pipeline_row<finishing_passes>},
    {.name = "two-syllable-filter",
     .run = pipeline_row<two_syllable_filter>,
     .stage = u"s2filter",
     .stage_from = TkxStageTick::row_kept},
    {.name = "learned-choice",
     .run = pipeline_row<learned_choice>,
     .stage = u"s2learn",
     .stage_from = TkxStageTick::row_kept},
    {.name = "short-exact-pairs", .run = pipeline_row<unsupported_pairs>},
    {.name = "short-exact",
     .run = pipeline_row<short_exact>,
     .stage = u"s2exact",
     .stage_from = TkxStageTick::row_kept},
    {.name = "partials",
     .run = pipeline_row<short_partials>,
     .stage = u"s2partial",
     .stage_from = TkxStageTick::row_kept},
    {.name = "final-filters",
     .run = pipeline_row<short_final_filters>,
     .stage = u"s2final",
     .stage_from = TkxStageTick::row_kept},
};

// --- The general road ------------------------------------------------------------------

void apostrophes(Ctx& ctx, Frame&, TkxCandidateList& list) {
  promote_explicit_apostrophe_candidate(ctx, list);
  filter_candidates_by_explicit_apostrophes(ctx, list);
}
void chain_and_tails_step(Ctx& ctx, Frame&, TkxCandidateList& list) { chain_and_tails(ctx, list); }
// The composition runs first because it sets the frame fields that the rival filter reads later.
// The learned choice runs last so that it ends above the others: over a constructed top of 52460,
// the previous top plus 4096 is only 56556, so a stored choice worth 450000 keeps its own score.
void constructed_and_leader(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  compose_partial_with_tail_completion(ctx, f, list);
  promote_exact_leader(ctx, f, list);
  merge_short_exact_candidates(ctx, list);
  promote_learned_choice_candidate(ctx, list);
}
void incomplete_tail(Ctx& ctx, Frame&, TkxCandidateList& list) {
  if (key_is_full_pinyin(ctx) && ctx.syllable_count > 3) promote_incomplete_tail_completion(ctx, list);
}
// Misaligned candidates are dropped before the rivals are judged, so each filter counts its own
// removals and the summary can show them apart.
void misaligned_and_constructed_filters(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  drop_blank_text_candidates(list);
  filter_misaligned_full_length_candidates(ctx, list, f.misaligned_count);
  // The stage values in this code are distinct powers of two, 2 to 32 for the final pipeline and
  // 64 to 512 for the fast-path finisher. The marks 4 and 8 enclose the rival filter, which shows
  // whether a debug target was lost there.
  note_debug_target_stage(ctx, 4, list);
  filter_rivals_of_constructed_top(ctx, f, list);
  note_debug_target_stage(ctx, 8, list);
}
// The place heads are added after the penalized complete candidates are dropped, so that drop does
// not see them.
void head_partial_and_place_heads(Ctx& ctx, Frame&, TkxCandidateList& list) {
  place_single_char_head_partial(ctx, list);
  ensure_strongest_single_char_visible(ctx, list);
  drop_penalized_complete_candidates(ctx, list);
  add_place_suffix_head_candidates(ctx, list);
}
// Repeats the leader and exact steps because the filters and added heads since then may have
// changed the top. Duplicates are merged last, to catch a text that these steps bring in a second
// time.
void leader_again(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  promote_exact_leader(ctx, f, list);
  merge_short_exact_candidates(ctx, list);
  merge_duplicate_candidates(ctx, list, f.dedupe_count);
}
// The structure leader is promoted second, so it has the last word when the two disagree about the
// top.
void structure_leaders(Ctx& ctx, Frame&, TkxCandidateList& list) {
  promote_raw_score_leader(ctx, list);
  promote_structure_leader(ctx, list);
}
void kind_caps(Ctx& ctx, Frame&, TkxCandidateList& list) {
  // The cap depends on an exact complete candidate; without one the list keeps all its entries.
  // The stage is noted in both cases.
  if (long_list_has_exact_complete(ctx, list)) cap_candidates_per_kind(ctx, list);
  note_debug_target_stage(ctx, 16, list);
}
// The exact leader is promoted after the measure word candidate, so it can take the top back.
void measure_word_and_leader(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  promote_measure_word_candidate(ctx, list);
  promote_exact_leader(ctx, f, list);
  merge_short_exact_candidates(ctx, list);
}
// The partials are added before the longest one is promoted, so the new ones can be chosen too.
// The demotion follows because it judges the top that this promotion leaves.
void general_partials(Ctx& ctx, Frame&, TkxCandidateList& list) {
  add_leading_single_char_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  add_top_candidate_prefix_partials(ctx, list);
  promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
  demote_admin_place_alias_top(ctx, list);
  drop_single_astral_char_candidates(list);
}
// The head candidate may take the top, so the learned choice is promoted again after it. The pair
// filter then runs on the result.
void one_syllable_and_heads(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  filter_one_syllable_candidates(ctx, list);
  promote_three_syllable_head_candidate(ctx, list);
  promote_learned_choice_candidate(ctx, list);
  drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
}
void numeral_and_apostrophes(Ctx& ctx, Frame& f, TkxCandidateList& list) {
  // Two-syllable keys reach this road when the short road turns them down, for example when their
  // top is not an exact entry of full length.
  if (ctx.syllable_count == 2) ensure_numeral_measure_word_candidate(ctx, list);
  filter_candidates_by_explicit_apostrophes(ctx, list);
  drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
  merge_short_exact_candidates(ctx, list);
}
void empty_list_rescue(Ctx& ctx, Frame&, TkxCandidateList& list) {
  // A rescue for keys of several syllables, six at most, whose candidates have all been filtered
  // out. A list with even one entry is left alone.
  if (!list.empty() || !ctx.multi_syllable || !full_pinyin_n(ctx, 0, 6)) return;
  TkxCandidateList scratch;
  // The lookup writes to a scratch list, so the candidate list changes only when the lookup
  // reports success and also left something there.
  if (lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, scratch) && !scratch.empty())
    list = merge_candidate_lists(ctx.mode(), scratch, list, 0);
  // These run even when the prefix lookup found nothing, so the list can still get
  // single-character partials.
  place_single_char_head_partial(ctx, list);
  add_leading_single_char_partials(ctx, list);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
}
// Penalized candidates go before the path is recorded, so the record cannot belong to a top that
// this filter removes.
void penalties_and_path(Ctx& ctx, Frame&, TkxCandidateList& list) {
  ranking_services(ctx).filter_penalized_candidates();
  ranking_services(ctx).update_last_ranked_top_path();
  note_debug_target_stage(ctx, 32, list);
}

// A stage of several steps counts from the start its first step kept; the
// last step's start stays the lookup's stage tick.
constexpr TkxFinalPipelineRow kx_general_road[] = {
    {.name = "apostrophes", .run = pipeline_row<apostrophes>, .stage_from = TkxStageTick::row_kept},
    {.name = "chain-and-tails",
     .run = pipeline_row<chain_and_tails_step>,
     .stage = u"tfin_pre",
     .stage_from = TkxStageTick::kept},
    {.name = "finishing-passes", .run = pipeline_row<finishing_passes>},
    {.name = "chain-and-tails-again", .run = pipeline_row<chain_and_tails_step>, .stage_from = TkxStageTick::row_kept},
    {.name = "constructed-and-leader", .run = pipeline_row<constructed_and_leader>},
    {.name = "incomplete-tail",
     .run = pipeline_row<incomplete_tail>,
     .stage = u"tfin_exact",
     .stage_from = TkxStageTick::kept},
    {.name = "misaligned-and-constructed-filters",
     .run = pipeline_row<misaligned_and_constructed_filters>,
     .stage_from = TkxStageTick::row_kept},
    {.name = "head-partial-and-place-heads", .run = pipeline_row<head_partial_and_place_heads>},
    {.name = "leader-again", .run = pipeline_row<leader_again>},
    {.name = "structure-leaders", .run = pipeline_row<structure_leaders>},
    {.name = "kind-caps", .run = pipeline_row<kind_caps>},
    {.name = "measure-word-and-leader", .run = pipeline_row<measure_word_and_leader>},
    {.name = "partials", .run = pipeline_row<general_partials>},
    {.name = "one-syllable-and-heads", .run = pipeline_row<one_syllable_and_heads>},
    {.name = "numeral-and-apostrophes", .run = pipeline_row<numeral_and_apostrophes>},
    {.name = "empty-list-rescue",
     .run = pipeline_row<empty_list_rescue>,
     .stage = u"tfin_filter",
     .stage_from = TkxStageTick::kept},
    {.name = "penalties-and-path",
     .run = pipeline_row<penalties_and_path>,
     .stage = u"tfin_path",
     .stage_from = TkxStageTick::row_kept},
};

void run_road(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame, const TkxFinalPipelineRow* rows,
              std::size_t count) {
  // The row runner needs a trace, but nothing reads this one afterwards, so it lives only for the
  // run.
  TkxRoadTrace trace;
  run_road_rows(rows, count, trace, ctx, frame);
}

}  // namespace

// The tables are constants of this namespace, so the returned pointer stays valid for the whole
// program. count is set on both branches and has to be used with the table it came with.
const TkxFinalPipelineRow* final_pipeline_rows(bool short_road, std::size_t& count) {
  if (short_road) {
    count = std::size(kx_short_road);
    return kx_short_road;
  }
  count = std::size(kx_general_road);
  return kx_general_road;
}

bool use_short_two_syllable_road(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = list_of(ctx);
  // The empty test stands before front() below. Head-only segmentation and keys that are not full
  // pinyin go to the general road.
  if (ctx.syllable_count != 2 || segment_candidates_on(ctx) || list.empty() || !key_is_full_pinyin(ctx)) return false;
  const TkxCandidate& top = list.front();
  // The key has two syllables, so the top has to be a complete text of length 2 that is also an
  // exact entry. A partial or a composed pair on top sends the lookup down the general road.
  return top.is_complete() && length_of(ctx, top) == 2 && is_full_length_exact_entry(ctx, top.text);
}

void finalize_candidate_list(TkxCandidateBuildContext& ctx, const std::u16string& debug_summary) {
  note_debug_target_stage(ctx, 2, list_of(ctx));
  TkxFinalPipelineFrame frame;
  frame.debug_summary = debug_summary;
  // The road is chosen once, from the list as it came in. Steps may change the top later without
  // changing the road, and the summary below uses the same flag.
  const bool short_road = use_short_two_syllable_road(ctx);
  std::size_t count = 0;
  const TkxFinalPipelineRow* rows = final_pipeline_rows(short_road, count);
  run_road(ctx, frame, rows, count);
  // The summary is built only in debug mode; the list and the paging come out the same without it.
  if (debug_on(ctx)) {
    std::u16string line = frame.debug_summary;
    if (short_road) {
      line += u" short2finalfast=1";
      write_top_and_notes(ctx, line);
      append_count(line, u"filter_constructed", frame.constructed_filter_count);
      append_count(line, u"dedupe", frame.dedupe_count);
    } else {
      // Only the general road reports the three-syllable preference, and a kind of zero leaves the
      // field out.
      const std::int32_t kind = ctx.last_lookup().m_last_three_syllable_partial_preference_kind;
      if (kind > 0) line += u" b3pref=" + int_to_text(kind);
      line += ctx.last_lookup().m_last_three_syllable_partial_debug_info;
      write_top_and_notes(ctx, line);
      append_count(line, u"filter_constructed", frame.constructed_filter_count);
      append_count(line, u"filter_misaligned", frame.misaligned_count);
      append_count(line, u"dedupe", frame.dedupe_count);
    }
    ctx.last_lookup().m_last_lookup_debug_extra = line;
  }
  // The list has been reordered and filtered, so an old page or selection index could point at
  // another candidate or past the end.
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

// Runs a shorter fixed sequence of its own instead of a road table. It remembers the incoming top
// and puts it back after the sort and the filters, then lets the finishing passes act on the
// result.
void finish_fast_path_lookup(TkxCandidateBuildContext& ctx, const std::u16string& debug_summary) {
  TkxCandidateList& list = list_of(ctx);
  note_debug_target_stage(ctx, 64, list);
  std::u16string saved_top;
  // Only a top that covers the whole key is remembered; a partial on top may be displaced freely.
  // The text is trimmed, so outer blanks do not hinder the later comparison.
  if (!list.empty() && is_full_length(ctx, list.front())) saved_top = trim(list.front().text);
  apply_particle_and_measure_word_tails(ctx, list);
  apply_self_drop_filter(ctx);
  note_debug_target_stage(ctx, 128, list);
  merge_short_exact_candidates(ctx, list);
  // The sort can move the remembered top down, which is why it is looked for again below.
  sort_candidates_lightweight(ctx, list);
  // The tail promotion and the cap use the same conditions as in the general road. They come after
  // the sort, so the sort cannot undo them.
  if (key_is_full_pinyin(ctx) && ctx.syllable_count > 3) promote_incomplete_tail_completion(ctx, list);
  if (long_list_has_exact_complete(ctx, list)) cap_candidates_per_kind(ctx, list);
  note_debug_target_stage(ctx, 256, list);
  promote_three_syllable_head_candidate(ctx, list);
  filter_candidates_by_explicit_apostrophes(ctx, list);
  if (!saved_top.empty() && !list.empty() && !(list.front().is_complete() && same_text(list.front().text, saved_top))) {
    // The search starts at 1 because the front was just ruled out. If the earlier steps removed
    // the remembered text, nothing is moved and it is not brought back.
    const std::int32_t at = find_complete(list, saved_top, 1);
    if (at > 0) move_to_top(list, static_cast<std::size_t>(at));
  }
  // These passes run after the top is restored, so they can still change it.
  finish_lookup_passes(ctx);
  ranking_services(ctx).filter_penalized_candidates();
  ranking_services(ctx).update_last_ranked_top_path();
  note_debug_target_stage(ctx, 512, list);
  if (debug_on(ctx)) {
    std::u16string line = debug_summary;
    write_top_and_notes(ctx, line);
    ctx.last_lookup().m_last_lookup_debug_extra = line;
  }
  // Reset here as well, because both finishers hand over a list whose order may have changed.
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

}  // namespace kx
