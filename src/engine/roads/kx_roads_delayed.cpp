// The delayed segment road.
#include "engine/roads/kx_roads_delayed.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_entry_tests.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/promotions/kx_promotions_learned_coverage.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/finishing/kx_finishing_long_list_tests.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/repairs/kx_repairs_typo_prefix.h"
#include "engine/finishing/kx_finishing_early_exits.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/solvers/kx_solvers_sub_query.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {
namespace {

// Form B with the marker before "typofast=".
std::u16string delayed_line(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=1 ";
  if (!marker.empty()) {
    line += marker;
    line += u" ";
  }
  return line + road_typo_fqexact(ctx) + road_allinit(ctx);
}

// Form B with the marker after "fqexact=".
std::u16string delayed_line_marker_last(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=1 " + road_typo_fqexact(ctx) + u" ";
  line += marker;
  return line + road_allinit(ctx);
}

// Stages measured from the start of the lookup.
void absolute_stage(TkxCandidateBuildContext& ctx, std::u16string_view name) {
  append_stage_time(ctx, name, ctx.start_tick);
}

template <class Pass>
void unless_long_complete_top(TkxCandidateBuildContext& ctx, std::u16string_view note, Pass&& pass) {
  if (is_long_complete_top(ctx, road_list(ctx)))
    road_debug_note(ctx, note);
  else
    pass();
}

bool has_weighted_or_segmented_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return has_weighted_complete_candidate(ctx, list, ctx.syllable_count) ||
         has_segmented_complete_candidate(ctx, list, ctx.syllable_count);
}

bool partial_top(const TkxCandidateList& list) { return !list.empty() && !trim(list.front().comment).empty(); }

void exact_chain_fast(TkxCandidateBuildContext& ctx, bool strict_first) {
  TkxCandidateList& out = road_list(ctx);
  if (strict_first) promote_strict_oracle_sentence(ctx, out);
  promote_oracle_sentence(ctx, out);
  run_visible_promotions(ctx, out);
  finalize_candidate_list(ctx, delayed_line(ctx, u"exactchainfast=1"));
}

bool exact_chain_fast_applies(TkxCandidateBuildContext& ctx) {
  return key_is_full_pinyin(ctx) && ctx.syllable_count > 5 &&
         !has_one_syllable_tail_partial_in_pages(ctx, road_list(ctx)) && top_is(ctx, is_supported_complete_candidate);
}

// Steps 12 onwards, after the seed enrichment and its first exits.
void run_tail_and_long_sequence(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  const bool full_pinyin = key_is_full_pinyin(ctx);
  const bool extendable = key_has_extendable_tail_cached(ctx, key, n);

  // 12. Visible promotions before the tail.
  if (!extendable) {
    if (n <= 10) {
      stage(ctx, u"tprep_previs", [&] { run_visible_promotions(ctx, out); });
      std::uint64_t tick = lookup_tick();
      if (try_incremental_locked_exit(ctx, u"previsible")) return;
      append_stage_time(ctx, u"tlock_previs", tick);
      tick = lookup_tick();
      if (try_incremental_early_exit(ctx, u"previsible", false, 0)) return;
      append_stage_time(ctx, u"tstable_previs", tick);
    } else {
      road_debug_note(ctx, u" tprep_previs=[skip-long]");
    }
  }

  // 13. partialfinal.
  if (extendable && !ctx.dictionary_chain_pending) {
    if (n > 11) {
      if (build_typo_prefix_candidate(ctx, ctx.safe_fragment_candidate, false, true))
        merge_behind(ctx, out, TkxCandidateList{ctx.safe_fragment_candidate});
      apply_prefix_repair(ctx, out);
    }
    apply_particle_tails(ctx, out);
    ensure_learned_query_choice_visible(ctx, key, out);
    if (full_pinyin && n > 11) {
      if (!is_locked_complete_candidate(ctx, road_list(ctx))) apply_prefix_repair(ctx, out);
    } else {
      apply_prefix_repair(ctx, out);
    }
    promote_incomplete_tail_completion(ctx, out);
    promote_complete_extension_of_top_partial(ctx, out);
    finalize_candidate_list(ctx, delayed_line(ctx, u"partialfinal=1 xtail=1"));
    return;
  }

  // 14. Early chain for keys of at most 8 syllables.
  if (n <= 8) {
    ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false);
    if (!out.empty()) {
      const std::u16string text = trim(out.front().text);
      road_debug_note(ctx, u" afterxfast=[top=" + text + u" src=" + int_to_text(static_cast<int>(out.front().source)) +
                               u" units=" + int_to_text(count_text_units(*ctx.engine, text)) + u"]");
    }
    if (!out.empty() && out.front().source == cs_rule && has_exact_length_complete_top(ctx, out)) {
      run_visible_promotions(ctx, out);
      finalize_candidate_list(ctx, delayed_line(ctx, u"fastdp=1"));
      return;
    }
    promote_best_exact_complete_candidate(ctx, out);
    if (exact_chain_fast_applies(ctx)) {
      exact_chain_fast(ctx, false);
      return;
    }
  }

  // 15. Budgeted tail.
  absolute_stage(ctx, u"tabs_before_tail");
  if (try_budget_early_exit(ctx, u"beforetail")) return;
  stage(ctx, u"tdtail_fast", [&] { promote_two_word_split_candidate(ctx, out); });
  stage(ctx, u"tpref_fast", [&] { apply_prefix_repair(ctx, out); });
  if (try_budget_early_exit(ctx, u"aftertail")) return;

  // 16. Fast chain for keys over 8 syllables.
  if (n > 8) {
    stage(ctx, u"txfastdp", [&] { ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false); });
    stage(ctx, u"txfastpromote", [&] {
      if (!top_is(ctx, is_trusted_complete_candidate)) rerank_full_candidates_by_segment_path(ctx, out);
    });
    if (top_is(ctx, is_trusted_complete_candidate)) {
      if (n <= 20)
        stage(ctx, u"tprep_fast", [&] { run_visible_promotions(ctx, out); });
      else
        road_debug_note(ctx, u" tprep_fast=[skip-ultra-long]");
      absolute_stage(ctx, u"tabs_fastdone");
      finalize_candidate_list(ctx, delayed_line(ctx, u"fastdp=1"));
      return;
    }
  }

  // 17.
  promote_best_exact_complete_candidate(ctx, out);
  if (exact_chain_fast_applies(ctx)) {
    exact_chain_fast(ctx, n > 9);
    return;
  }

  // 18. Long sequence.
  run_visible_promotions(ctx, out);
  infer_paths_for_top_complete_candidates(ctx, out);
  promote_best_path_scored_candidate(ctx, out);
  promote_segmented_over_pathless_top(ctx, out);
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_strongest_short_exact_candidate(ctx, out);
  promote_latest_user_choice(ctx, out);
  promote_incomplete_tail_completion(ctx, out);
  promote_two_word_split_candidate(ctx, out);
  apply_prefix_repair(ctx, out);
  promote_best_full_window_candidate(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  if (try_incremental_early_exit(ctx, u"predelay", true, 0)) return;

  // 19.
  ensure_best_exact_window_consensus_complete_candidate_visible(ctx, out);
  if (n > 9) promote_strict_oracle_sentence(ctx, out);
  promote_oracle_sentence(ctx, out);
  run_visible_promotions(ctx, out);

  // 20.-21.
  if (is_locked_complete_candidate(ctx, road_list(ctx))) {
    finalize_candidate_list(ctx, delayed_line(ctx, u"faststrong=1"));
    return;
  }
  if (full_pinyin && n > 7 && has_exact_length_complete_top(ctx, out)) {
    finish_fast_path_lookup(ctx, delayed_line(ctx, u"earlycons=1"));
    return;
  }

  // 22.
  if (full_pinyin && n > 8) {
    stage(ctx, u"tfxe", [&] { ensure_full_exact_chain_visible(ctx, out); });
    stage(ctx, u"txcce", [&] { ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false); });
    if (n > 9) promote_strict_oracle_sentence(ctx, out);
    run_visible_promotions(ctx, out);
    ensure_best_exact_window_consensus_complete_candidate_visible(ctx, out);
    if (has_exact_length_complete_top(ctx, out)) {
      finish_fast_path_lookup(ctx, delayed_line(ctx, u"earlychain=1"));
      return;
    }
  }

  // 23.-24.
  if (top_is(ctx, complete_candidate_covered_by_learned_choices)) {
    finalize_candidate_list(ctx, delayed_line(ctx, u"fastrepair=1"));
    return;
  }
  if (ctx.full_query_exact_seed && full_pinyin && n > 7 && top_is(ctx, is_trusted_complete_candidate)) {
    finalize_candidate_list(ctx, delayed_line_marker_last(ctx, u"fastfqv=1"));
    return;
  }

  // 25. Sub-query solver.
  promote_strict_oracle_sentence(ctx, out);
  run_subquery_solver_stage(ctx, out);
  apply_prefix_repair(ctx, out);
  promote_strict_oracle_sentence(ctx, out);
  if (ctx.subquery_result && (top_is(ctx, is_trusted_complete_candidate) || is_user_or_locked_complete_top(ctx, out))) {
    finalize_candidate_list(ctx, delayed_line(ctx, u""));
    return;
  }

  // 26. Chains.
  stage(ctx, u"tfx", [&] {
    unless_long_complete_top(ctx, u" tfx=[skip-long-partial]", [&] { ensure_full_exact_chain_visible(ctx, out); });
  });
  stage(ctx, u"txcc", [&] { ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false); });
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_best_exact_complete_candidate(ctx, out);
  if (n > 9) promote_strict_oracle_sentence(ctx, out);
  promote_oracle_sentence(ctx, out);
  run_visible_promotions(ctx, out);

  // 27.
  if (is_locked_complete_candidate(ctx, road_list(ctx)) || is_user_or_locked_complete_top(ctx, out)) {
    finalize_candidate_list(ctx, delayed_line_marker_last(ctx, u"postrepairfast=1"));
    return;
  }

  // 28.
  if (!(full_pinyin && has_weighted_or_segmented_complete(ctx, out))) {
    stage(ctx, u"txcp", [&] { ensure_chain_prefix_candidate_visible(ctx, out); });
    stage(ctx, u"tvpc", [&] { promote_window_assembled_sentence(ctx, out); });
  }
  if (try_incremental_early_exit(ctx, u"postchain", true, 0)) return;

  // 29.-31.
  promote_covering_weighted_partial(ctx, out);
  promote_longest_weighted_partial(ctx, out);
  promote_best_complete_long_candidate(ctx, out);
  promote_long_head_partial(ctx, out);
  apply_particle_and_measure_word_tails(ctx, out);
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_best_complete_long_candidate(ctx, out);
  if (!has_exact_length_complete_top(ctx, out) && !has_weighted_or_segmented_complete(ctx, out)) {
    stage(ctx, u"tfx2", [&] {
      unless_long_complete_top(ctx, u" tfx2=[skip-long-partial]", [&] { ensure_full_exact_chain_visible(ctx, out); });
    });
  }
  promote_complete_extension_of_top_partial(ctx, out);
  apply_particle_tails(ctx, out);
  ensure_learned_query_choice_visible(ctx, key, out);
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_best_full_window_candidate(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  ensure_best_exact_window_repair_complete_candidate_visible(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  promote_best_full_window_candidate(ctx, out);
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  ensure_best_exact_window_consensus_complete_candidate_visible(ctx, out);

  // 32.
  if (full_pinyin && n > 7 && has_exact_length_complete_top(ctx, out)) {
    finish_fast_path_lookup(ctx, delayed_line_marker_last(ctx, u"stablecons=1"));
    return;
  }

  // 33.-34.
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  apply_particle_tails(ctx, out);
  ensure_resolved_full_query_candidate_visible(ctx, out);
  promote_oracle_sentence(ctx, out);
  const bool oracle = promote_top_oracle_sentence(ctx, out) || promote_strict_oracle_sentence(ctx, out);
  if (oracle && full_pinyin && n > 9 && is_user_or_locked_complete_top(ctx, out)) {
    finish_road_inline(ctx, road_summary_head(ctx) + u" lightweight=1 delayed=1 " + road_typo_fqexact(ctx) +
                                u" fastoracle=1" + road_allinit(ctx));
    return;
  }

  // 35.-36.
  promote_span_dp_sentence(ctx, out);
  ensure_resolved_full_query_candidate_visible(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_best_full_window_candidate(ctx, out);
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  ensure_best_exact_window_consensus_complete_candidate_visible(ctx, out);
  if (full_pinyin && n > 7 && has_exact_length_complete_top(ctx, out)) {
    finish_fast_path_lookup(ctx, delayed_line(ctx, u"latecons=1"));
    return;
  }

  // 37.-38.
  promote_incomplete_tail_completion(ctx, out);
  prefer_weighted_near_duplicate_top(ctx, out);
  promote_oracle_sentence(ctx, out);
  promote_exact_oracle_sentence(ctx, out);
  promote_local_chunk_consensus_candidate(ctx, out);
  ensure_resolved_full_query_candidate_visible(ctx, out);
  promote_subspan_assembled_sentence(ctx, out);
  apply_prefix_repair(ctx, out);
  promote_strict_oracle_sentence(ctx, out);
  finish_road_inline(ctx, road_summary_head(ctx) + u" lightweight=1 delayed=1 " + road_typo_fqexact(ctx) + road_allinit(ctx));
}

}  // namespace

void run_delayed_segment_road(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;

  // 1.-2.
  cap_candidates_per_kind_after_light_sort(ctx, ctx.working_list);
  out = ctx.working_list;
  if (get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate))
    merge_behind(ctx, out, TkxCandidateList{ctx.safe_fragment_candidate});
  sort_candidates_lightweight(ctx, out);
  tidy_partial_page(ctx, out);
  promote_long_key_structure_leader(ctx, out);
  promote_incomplete_tail_completion(ctx, out);

  // 3. rawprefixfast.
  if (!key_ends_with_particle_syllable(key) && promote_ranked_partial_unless_weak_complete(ctx, out, 2) && partial_top(out)) {
    cap_candidates_per_kind_after_light_sort(ctx, out);
    try_prefix_partial_fast_path(ctx, delayed_line(ctx, u"rawprefixfast=1"), false, true, true);
    return;
  }
  // 4.-5.
  ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, out, false, true, false);
  if (top_is(ctx, is_supported_complete_candidate)) {
    cap_candidates_per_kind_after_light_sort(ctx, out);
    finalize_candidate_list(ctx, delayed_line(ctx, u"rawcompletefast=1"));
    return;
  }
  // 6. stableprefixseed.
  if (get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) {
    merge_behind(ctx, out, TkxCandidateList{ctx.safe_fragment_candidate});
    if (partial_candidate_covered_by_learned_choices(ctx, ctx.safe_fragment_candidate)) {
      sort_candidates_lightweight(ctx, out);
      tidy_partial_page(ctx, out);
      promote_long_key_structure_leader(ctx, out);
      put_candidate_first(ctx, out, ctx.safe_fragment_candidate);
      promote_incomplete_tail_completion(ctx, out);
      const TkxCandidate top = out.empty() ? ctx.safe_fragment_candidate : out.front();
      try_preserved_tail_fast_path(ctx, delayed_line(ctx, u"stableprefixseed=1"), top, false);
      return;
    }
  }
  // 7. Seed enrichment.
  stage(ctx, u"tdhead", [&] {
    ctx.scratch_list.clear();
    if (build_all_but_last_syllable_partials(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
    ctx.scratch_list.clear();
    if (lookup_exact_leading_prefix_candidates(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
    ctx.scratch_list.clear();
    if (build_sentence_final_particle_candidates(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
    ctx.scratch_list.clear();
    if (build_long_key_head_partials(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  });
  stage(ctx, u"tdmodal", [&] { add_particle_tail_rewrite_candidate(ctx, out); });
  stage(ctx, u"tduserext", [&] { add_confirmed_prefix_user_continuations(ctx, out); });
  stage(ctx, u"tdbonus", [&] {
    apply_candidate_penalties(ctx, key, out);
    penalize_boundary_shifted_paths(ctx, out);
    reward_long_segment_paths(ctx, out);
    add_learned_query_choice_bonuses(ctx, key, out);
  });
  stage(ctx, u"tdsort", [&] { sort_candidates_lightweight(ctx, out); });
  stage(ctx, u"tdpartial", [&] { tidy_partial_page(ctx, out); });
  // 8. completefast.
  if (n >= 11 && has_exact_length_complete_top(ctx, out)) {
    finalize_candidate_list(ctx, delayed_line(ctx, u"completefast=1"));
    return;
  }
  // 9.-10.
  stage(ctx, u"tdnatprefix", [&] { promote_long_key_structure_leader(ctx, out); });
  stage(ctx, u"tdincomplete", [&] { promote_incomplete_tail_completion(ctx, out); });
  if (top_partial_covered_by_learned_choices(ctx, out)) {
    try_prefix_partial_fast_path(ctx, delayed_line(ctx, u"naturalprefixfast=1"), false, true, true);
    return;
  }
  // 11. tdexact.
  stage(ctx, u"tdexact", [&] {
    if (!key_has_extendable_tail_cached(ctx, key, n)) {
      promote_first_segmented_exact_candidate(ctx, out);
      promote_single_char_tail_candidate(ctx, out);
      promote_longest_partial_unless_settled(ctx, out, max_candidate_page_size());
    }
    apply_three_syllable_partial_order(ctx, out, max_candidate_page_size());
  });
  absolute_stage(ctx, u"tabs_after_tdexact");
  append_stage_time(ctx, u"tfiltershort", lookup_tick());
  append_stage_time(ctx, u"tbestlite", lookup_tick());
  run_tail_and_long_sequence(ctx);
}

}  // namespace kx
