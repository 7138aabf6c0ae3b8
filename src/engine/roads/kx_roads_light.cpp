// The light road.
#include "engine/roads/kx_roads_light.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_entry_tests.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/promotions/kx_promotions_learned_coverage.h"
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
  if (!marker.empty()) {
    line += u" ";
    line += marker;
  }
  return line;
}

bool has_weighted_or_segmented_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return has_weighted_complete_candidate(ctx, list, ctx.syllable_count) ||
         has_segmented_complete_candidate(ctx, list, ctx.syllable_count);
}

void merge_direct_path_first(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out = merge_candidate_lists(*ctx.engine, TkxCandidateList{ctx.direct_path_candidate}, out, 0);
  add_leading_single_char_partials(ctx, out);
  tidy_partial_window(ctx, out);
}

// Step 4: long light keys.
void run_long_light_key(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  ctx.scratch_list.clear();
  if (build_all_but_last_syllable_partials(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  ctx.scratch_list.clear();
  if (lookup_exact_leading_prefix_candidates(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  ctx.scratch_list.clear();
  if (build_sentence_final_particle_candidates(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  ctx.scratch_list.clear();
  if (build_long_key_head_partials(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  add_particle_tail_rewrite_candidate(ctx, out);
  apply_score_adjustments(ctx, out);
  sort_candidates_lightweight(ctx, out);
  promote_two_word_split_candidate(ctx, out);
  apply_particle_tails(ctx, out);
  if (!(key_has_extendable_tail_cached(ctx, key, n) && !has_weighted_or_segmented_complete(ctx, out))) {
    ensure_resolved_full_query_candidate_visible(ctx, out);
    promote_subspan_assembled_sentence(ctx, out);
    ensure_full_exact_chain_visible(ctx, out);
    apply_prefix_repair(ctx, out);
    ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false);
    ensure_full_query_exact_complete_candidate_visible(ctx, out);
    promote_strongest_short_exact_candidate(ctx, out);
    promote_latest_user_choice(ctx, out);
    promote_window_supported_candidate(ctx, out);
    promote_locked_complete_candidate(ctx, out);
    promote_best_exact_complete_candidate(ctx, out);
  }
  if (n > 9 && top_is(ctx, is_supported_complete_candidate)) {
    finalize_candidate_list(ctx, light_line(ctx, u"stablefinal=1"));
    return;
  }
  if (is_locked_complete_candidate(ctx, road_list(ctx))) {
    finalize_candidate_list(ctx, light_line(ctx, u"fastfinal=1 fastresolved=1"));
    return;
  }
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  if (key_is_full_pinyin(ctx) && n > 9 && has_weighted_complete_candidate(ctx, out, n) &&
      top_is(ctx, is_supported_complete_candidate)) {
    finalize_candidate_list(ctx, light_line(ctx, u"stablemid=1"));
    return;
  }
  promote_best_full_window_candidate(ctx, out);
  ensure_best_exact_window_consensus_complete_candidate_visible(ctx, out);
  if (key_is_full_pinyin(ctx) && n > 7 && has_exact_length_complete_top(ctx, out)) {
    finish_fast_path_lookup(ctx, light_line(ctx, u"stablecons=1"));
    return;
  }
  promote_best_full_window_candidate(ctx, out);
  promote_oracle_sentence(ctx, out);
  apply_prefix_repair(ctx, out);
  if (promote_top_oracle_sentence(ctx, out) && ctx.long_full_pinyin && n > 9) {
    apply_prefix_repair(ctx, out);
    finish_road_inline(ctx, light_line(ctx, u"fastfinal=1 fastoracle=1") + road_allinit(ctx));
    return;
  }
  promote_span_dp_sentence(ctx, out);
  ensure_resolved_full_query_candidate_visible(ctx, out);
  promote_incomplete_tail_completion(ctx, out);
  prefer_weighted_near_duplicate_top(ctx, out);
  promote_complete_extension_of_top_partial(ctx, out);
  if (!has_exact_length_complete_top(ctx, out)) {
    promote_partial_heads(ctx, out);
    tidy_partial_page(ctx, out);
  }
  apply_prefix_repair(ctx, out);
  finish_road_inline(ctx, light_line(ctx, u"fastfinal=1") + road_allinit_ultrafast(ctx));
}

}  // namespace

void run_light_road(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::int32_t n = ctx.syllable_count;
  const bool full_pinyin = key_is_full_pinyin(ctx);

  sort_candidates_lightweight(ctx, ctx.working_list);
  ensure_fuzzy_complete_candidates_in_window(ctx, ctx.working_list, max_candidate_page_size(), 3);
  drop_single_astral_char_candidates(ctx.working_list);
  limit_working_list(ctx);

  if (full_pinyin && n > 6 && ctx.lightweight_mode && !ctx.all_initials &&
      (!ctx.has_dangling_initial || ctx.repaired_dangling_key) &&
      build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate)) {
    merge_direct_path_first(ctx, out);
    if (n < 9) {
      apply_particle_tails(ctx, out);
      finish_direct_lite_lookup(ctx, light_line(ctx, u"prefdirect=1 fastlight=1") + road_allinit_ultrafast(ctx));
      return;
    }
    if (!trim(ctx.direct_path_candidate.comment).empty() &&
        (top_is(ctx, is_covering_partial_candidate) || promote_ranked_partial_unless_weak_complete(ctx, out, 3))) {
      finish_direct_lite_lookup(ctx, light_line(ctx, u"prefdirect=1 longpartial=1") + road_allinit_ultrafast(ctx));
      return;
    }
  }

  if (ctx.repaired_dangling_key && full_pinyin && n > 5 && ctx.lightweight_mode) {
    if (build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate)) {
      merge_direct_path_first(ctx, out);
      apply_particle_tails(ctx, out);
      finish_direct_lite_lookup(ctx, light_line(ctx, u"fasttypo=1 prefdirect=1") + road_allinit_ultrafast(ctx));
      return;
    }
    apply_score_adjustments(ctx, out);
    sort_candidates_lightweight(ctx, out);
    tidy_partial_page(ctx, out);
    promote_segmented_over_pathless_top(ctx, out);
    promote_strongest_short_exact_candidate(ctx, out);
    promote_latest_user_choice(ctx, out);
    promote_two_word_split_candidate(ctx, out);
    apply_particle_tails(ctx, out);
    if (out.empty() || !trim(out.front().comment).empty()) {
      promote_partial_heads(ctx, out);
      tidy_partial_page(ctx, out);
    }
    finalize_candidate_list(ctx, light_line(ctx, u"fasttypo=1") + road_allinit_ultrafast(ctx));
    return;
  }

  if (full_pinyin && n > 7 && ctx.lightweight_mode) {
    run_long_light_key(ctx);
    return;
  }

  if (full_pinyin && n > 5 && ctx.lightweight_mode) {
    add_learned_query_choice_bonuses(ctx, ctx.lookup_key, out);
    sort_candidates_lightweight(ctx, out);
    if (key_has_extendable_tail_cached(ctx, ctx.lookup_key, n)) {
      promote_incomplete_tail_completion(ctx, out);
      promote_partial_heads(ctx, out);
      tidy_partial_page(ctx, out);
      std::u16string line = road_summary_head(ctx) + u" lightweight=" + std::u16string(road_flag(ctx.lightweight_mode)) +
                            u" xtailfast=1 " + road_typo_fqexact(ctx);
      finish_road_inline(ctx, line + road_allinit_ultrafast(ctx));
      return;
    }
    ensure_full_query_exact_complete_candidate_visible(ctx, out);
    promote_best_exact_complete_candidate(ctx, out);
    if (is_locked_complete_candidate(ctx, road_list(ctx))) {
      finish_road_inline(ctx, light_line(ctx, u"postlockfast=1") + road_allinit_ultrafast(ctx));
      return;
    }
    ensure_resolved_full_query_candidate_visible(ctx, out);
    promote_window_supported_candidate(ctx, out);
    promote_best_full_window_candidate(ctx, out);
    promote_oracle_sentence(ctx, out);
    promote_exact_oracle_sentence(ctx, out);
    promote_local_chunk_consensus_candidate(ctx, out);
    promote_subspan_assembled_sentence(ctx, out);
    apply_prefix_repair(ctx, out);
  }

  finish_road_inline(ctx, light_line(ctx, u"") + road_allinit_ultrafast(ctx));
}

}  // namespace kx
