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

namespace kx {

using namespace pipeline_terms;

namespace {

TkxCandidateList& list_of(TkxCandidateBuildContext& ctx) { return ctx.candidate_list(); }
// Segment candidates are shown for this composition ("segment_candidates_on"):
// the head-only segmentation flag of the key set-up.
bool segment_candidates_on(const TkxCandidateBuildContext& ctx) { return ctx.head_only; }
void reset_stage_tick(TkxCandidateBuildContext& ctx) { ctx.stage_tick = lookup_tick(); }
bool full_pinyin_n(TkxCandidateBuildContext& ctx, std::int32_t low, std::int32_t high) {
  return key_is_full_pinyin(ctx) && ctx.syllable_count >= low && ctx.syllable_count <= high;
}

// Steps 2 and 3 of the general road, run before and after the finishing passes.
void chain_and_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!segment_candidates_on(ctx) && full_pinyin_n(ctx, 4, 6)) ensure_single_char_chain_visible(ctx, list);
  apply_particle_and_measure_word_tails(ctx, list);
}

void append_count(std::u16string& line, std::u16string_view name, std::int32_t count) {
  if (count <= 0) return;
  line += u' ';
  line += name;
  line += u'=';
  line += int_to_text(count);
}

void write_top_and_notes(TkxCandidateBuildContext& ctx, std::u16string& line) {
  if (!ctx.candidate_list().empty())
    line += u' ' + learned_evidence(ctx).describe_top(ctx.candidate_list().front());
  if (!ctx.last_lookup().m_last_full_path_debug_info.empty())
    line += ctx.last_lookup().m_last_full_path_debug_info;
}

// --- The short two-syllable road ---------------------------------------------------

const TkxFinalPipelineStep kx_short_road[] = {
    {"finishing-passes", "", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList&) { finish_lookup_passes(ctx); }},
    {"two-syllable-filter", "s2filter", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       drop_blank_text_candidates(list);
       filter_short_two_syllable_candidates(ctx, list, f.constructed_filter_count);
     }},
    {"learned-choice", "s2learn", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       promote_learned_choice_candidate(ctx, list);
     }},
    {"short-exact", "s2exact", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
       reset_stage_tick(ctx);
       merge_short_exact_candidates(ctx, list);
     }},
    {"partials", "s2partial", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       merge_duplicate_candidates(ctx, list, f.dedupe_count);
       add_leading_single_char_partials(ctx, list);
       ensure_first_syllable_char_partial_visible(ctx, list, 2);
       add_top_candidate_prefix_partials(ctx, list);
       reorder_around_single_char_partial(ctx, list);
     }},
    {"final-filters", "s2final", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       drop_single_astral_char_candidates(list);
       drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
       ensure_numeral_measure_word_candidate(ctx, list);
       filter_candidates_by_explicit_apostrophes(ctx, list);
       drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
       merge_short_exact_candidates(ctx, list);
       ranking_services(ctx).filter_penalized_candidates();
       ranking_services(ctx).update_last_ranked_top_path();
     }},
};

// --- The general road ------------------------------------------------------------------

const TkxFinalPipelineStep kx_general_road[] = {
    {"apostrophes", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       reset_stage_tick(ctx);
       promote_explicit_apostrophe_candidate(ctx, list);
       filter_candidates_by_explicit_apostrophes(ctx, list);
     }},
    {"chain-and-tails", "tfin_pre", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) { chain_and_tails(ctx, list); }},
    {"finishing-passes", "", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList&) { finish_lookup_passes(ctx); }},
    {"chain-and-tails-again", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) { chain_and_tails(ctx, list); }},
    {"constructed-and-leader", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       compose_partial_with_tail_completion(ctx, f, list);
       promote_exact_leader(ctx, f, list);
       merge_short_exact_candidates(ctx, list);
       promote_learned_choice_candidate(ctx, list);
     }},
    {"incomplete-tail", "tfin_exact", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       if (key_is_full_pinyin(ctx) && ctx.syllable_count > 3) promote_incomplete_tail_completion(ctx, list);
     }},
    {"misaligned-and-constructed-filters", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       drop_blank_text_candidates(list);
       filter_misaligned_full_length_candidates(ctx, list, f.misaligned_count);
       note_debug_target_stage(ctx, 4, list);
       filter_rivals_of_constructed_top(ctx, f, list);
       note_debug_target_stage(ctx, 8, list);
     }},
    {"head-partial-and-place-heads", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       place_single_char_head_partial(ctx, list);
       ensure_strongest_single_char_visible(ctx, list);
       drop_penalized_complete_candidates(ctx, list);
       add_place_suffix_head_candidates(ctx, list);
     }},
    {"leader-again", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       promote_exact_leader(ctx, f, list);
       merge_short_exact_candidates(ctx, list);
       merge_duplicate_candidates(ctx, list, f.dedupe_count);
     }},
    {"structure-leaders", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       promote_raw_score_leader(ctx, list);
       promote_structure_leader(ctx, list);
     }},
    {"kind-caps", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       if (long_list_has_exact_complete(ctx, list)) cap_candidates_per_kind(ctx, list);
       note_debug_target_stage(ctx, 16, list);
     }},
    {"measure-word-and-leader", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       promote_measure_word_candidate(ctx, list);
       promote_exact_leader(ctx, f, list);
       merge_short_exact_candidates(ctx, list);
     }},
    {"partials", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       add_leading_single_char_partials(ctx, list);
       ensure_first_syllable_char_partial_visible(ctx, list, 2);
       add_top_candidate_prefix_partials(ctx, list);
       promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
       demote_admin_place_alias_top(ctx, list);
       drop_single_astral_char_candidates(list);
     }},
    {"one-syllable-and-heads", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       filter_one_syllable_candidates(ctx, list);
       promote_three_syllable_head_candidate(ctx, list);
       promote_learned_choice_candidate(ctx, list);
       drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
     }},
    {"numeral-and-apostrophes", "", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& f, TkxCandidateList& list) {
       if (ctx.syllable_count == 2) ensure_numeral_measure_word_candidate(ctx, list);
       filter_candidates_by_explicit_apostrophes(ctx, list);
       drop_unsupported_zero_initial_user_pairs(ctx, list, f.misaligned_count);
       merge_short_exact_candidates(ctx, list);
     }},
    {"empty-list-rescue", "tfin_filter", true,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       if (!list.empty() || !ctx.multi_syllable || !full_pinyin_n(ctx, 0, 6)) return;
       TkxCandidateList scratch;
       if (lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, scratch) && !scratch.empty())
         list = merge_candidate_lists(ctx.mode(), scratch, list, 0);
       place_single_char_head_partial(ctx, list);
       add_leading_single_char_partials(ctx, list);
       ensure_first_syllable_char_partial_visible(ctx, list, 2);
     }},
    {"penalties-and-path", "tfin_path", false,
     [](TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame&, TkxCandidateList& list) {
       ranking_services(ctx).filter_penalized_candidates();
       ranking_services(ctx).update_last_ranked_top_path();
       note_debug_target_stage(ctx, 32, list);
     }},
};

void run_road(TkxCandidateBuildContext& ctx, TkxFinalPipelineFrame& frame, const TkxFinalPipelineStep* steps,
              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const TkxFinalPipelineStep& step = steps[i];
    step.run(ctx, frame, list_of(ctx));
    if (*step.mark) mark_final_stage(ctx, u16(step.mark));
    if (step.reset_tick) reset_stage_tick(ctx);
  }
}

}  // namespace

const TkxFinalPipelineStep* final_pipeline_steps(bool short_road, std::size_t& count) {
  if (short_road) {
    count = std::size(kx_short_road);
    return kx_short_road;
  }
  count = std::size(kx_general_road);
  return kx_general_road;
}

void mark_final_stage(TkxCandidateBuildContext& ctx, std::u16string_view stage_name) {
  if (!debug_on(ctx)) return;
  append_stage_time(ctx, stage_name, ctx.stage_tick);
}

bool use_short_two_syllable_road(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = list_of(ctx);
  if (ctx.syllable_count != 2 || segment_candidates_on(ctx) || list.empty() || !key_is_full_pinyin(ctx)) return false;
  const TkxCandidate& top = list.front();
  return top.is_complete() && length_of(ctx, top) == 2 && is_full_length_exact_entry(ctx, top.text);
}

void finalize_candidate_list(TkxCandidateBuildContext& ctx, const std::u16string& debug_summary) {
  note_debug_target_stage(ctx, 2, list_of(ctx));
  TkxFinalPipelineFrame frame;
  frame.debug_summary = debug_summary;
  const bool short_road = use_short_two_syllable_road(ctx);
  std::size_t count = 0;
  const TkxFinalPipelineStep* steps = final_pipeline_steps(short_road, count);
  run_road(ctx, frame, steps, count);
  if (debug_on(ctx)) {
    std::u16string line = frame.debug_summary;
    if (short_road) {
      line += u" short2finalfast=1";
      write_top_and_notes(ctx, line);
      append_count(line, u"filter_constructed", frame.constructed_filter_count);
      append_count(line, u"dedupe", frame.dedupe_count);
    } else {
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
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

void finish_fast_path_lookup(TkxCandidateBuildContext& ctx, const std::u16string& debug_summary) {
  TkxCandidateList& list = list_of(ctx);
  note_debug_target_stage(ctx, 64, list);
  std::u16string saved_top;
  if (!list.empty() && is_full_length(ctx, list.front())) saved_top = trim(list.front().text);
  apply_particle_and_measure_word_tails(ctx, list);
  apply_self_drop_filter(ctx);
  note_debug_target_stage(ctx, 128, list);
  merge_short_exact_candidates(ctx, list);
  sort_candidates_lightweight(ctx, list);
  if (key_is_full_pinyin(ctx) && ctx.syllable_count > 3) promote_incomplete_tail_completion(ctx, list);
  if (long_list_has_exact_complete(ctx, list)) cap_candidates_per_kind(ctx, list);
  note_debug_target_stage(ctx, 256, list);
  promote_three_syllable_head_candidate(ctx, list);
  filter_candidates_by_explicit_apostrophes(ctx, list);
  if (!saved_top.empty() && !list.empty() && !(list.front().is_complete() && same_text(list.front().text, saved_top))) {
    const std::int32_t at = find_complete(list, saved_top, 1);
    if (at > 0) move_to_top(list, static_cast<std::size_t>(at));
  }
  finish_lookup_passes(ctx);
  ranking_services(ctx).filter_penalized_candidates();
  ranking_services(ctx).update_last_ranked_top_path();
  note_debug_target_stage(ctx, 512, list);
  if (debug_on(ctx)) {
    std::u16string line = debug_summary;
    write_top_and_notes(ctx, line);
    ctx.last_lookup().m_last_lookup_debug_extra = line;
  }
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

}  // namespace kx
