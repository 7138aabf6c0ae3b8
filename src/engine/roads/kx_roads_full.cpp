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

bool structured_long_key(TkxCandidateBuildContext& ctx) {
  return segment_candidates_allowed(ctx) && ctx.segment_structure && ctx.syllable_count >= 10;
}

bool has_weighted_or_segmented_complete(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return has_weighted_complete_candidate(ctx, list, ctx.syllable_count) ||
         has_segmented_complete_candidate(ctx, list, ctx.syllable_count);
}

void merge_exact_or_open_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!key_has_extendable_tail(ctx, ctx.lookup_key))
    merge_full_length_exact_candidates(ctx, list, ctx.lookup_key);
  else
    seed_open_tail_completions(ctx, list, ctx.lookup_key);
}

// Form D: "lightweight=1 delayed=%d typofast=%d fqexact=%d" with the long
// full-pinyin flag as fqexact.
std::u16string form_d_summary(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  std::u16string line = road_summary_head(ctx) + u" lightweight=1 delayed=" +
                        std::u16string(road_flag(ctx.delayed_segment_key)) + u" typofast=" +
                        std::u16string(road_flag(ctx.repaired_dangling_key)) + u" fqexact=" +
                        std::u16string(road_flag(ctx.long_full_pinyin));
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

  if (ctx.seed_from_lookup && ctx.has_apostrophe && n > 1) {
    TkxCandidateList segments;
    if (config.enable_segment_candidates)
      build_segment_candidates_timed(ctx, segments, wide_segment_candidates_wanted(ctx), false);
    filter_candidates_by_apostrophes(ctx, work, segments);
    drop_candidates_shorter_than(work, n);
    ctx.seeded = !work.empty();
  }
  if (!ctx.seeded) ctx.seed_from_lookup = false;
}

// A seeded road: the seed sorted, with the zero-initial split and the segment candidates.
void shape_seed(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& work = ctx.working_list;
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  const TkxEngineConfig& config = road_state(ctx).settings.m_config;
  if (ctx.seed_from_lookup) clear_candidate_comments(ctx, work);
  if (n < 10)
    sort_candidates_timed(ctx, work);
  else
    sort_candidates_lightweight(ctx, work);
  if (ctx.seed_from_lookup && !ctx.key_repaired() && ctx.zero_initial_parse_differs && has_multi_char_candidate(ctx, work)) {
    ctx.zero_initial_split_mode = true;
    add_leading_single_char_partials(ctx, work);
    sort_candidates_timed(ctx, work);
    tidy_partial_window(ctx, work);
    reorder_around_single_char_partial(ctx, work);
    complete_leading_prefix_candidates(ctx, work);
    ctx.zero_initial_split_mode = false;
  }
  if (config.enable_segment_candidates && ctx.seed_from_lookup && !ctx.has_dangling_initial && !ctx.all_initials) {
    if (ctx.incomplete_tail_seed || (n > 3 && fuzzy_list_has_complete_of_length(ctx, work, n)) ||
        (segment_candidates_allowed(ctx) && n > 4 && key_has_extendable_tail(ctx, key))) {
      ctx.segment_candidates_added = false;
    } else if (!ctx.segment_candidates_added) {
      ctx.segment_candidates_added =
          build_segment_candidates_timed(ctx, ctx.segment_list, wide_segment_candidates_wanted(ctx), false);
    }
    if (ctx.segment_candidates_added) {
      merge_behind(ctx, work, ctx.segment_list);
      tidy_partial_window(ctx, work);
      reorder_around_single_char_partial(ctx, work);
      complete_leading_prefix_candidates(ctx, work);
      promote_longest_partial_unless_settled(ctx, work, max_candidate_page_size());
      apply_three_syllable_partial_order(ctx, work, max_candidate_page_size());
    }
  }
}

// A multi-syllable seed: the path lattice, the segment structure, the exact or
// open-tail merge and the partial placement.
void shape_multi_syllable_seed(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& work = ctx.working_list;
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  const TkxEngineConfig& config = road_state(ctx).settings.m_config;
  if (!ctx.runtime_pattern_seed) {
    add_leading_single_char_partials(ctx, work);
    const std::uint64_t tick = lookup_tick();
    clear_runtime_pattern_state(ctx);
    ctx.runtime_ms += lookup_tick() - tick;
  }
  if (segment_candidates_allowed(ctx)) {
    if (!(key_is_full_pinyin(ctx) && key_has_extendable_tail_cached(ctx, key, n))) {
      const std::uint64_t tick = lookup_tick();
      build_segment_path_lattice_candidates(ctx, work, key);
      ctx.path_ms += lookup_tick() - tick;
    }
    if (config.enable_segment_candidates && n > 4 && !ctx.has_dangling_initial && !ctx.all_initials &&
        !ctx.incomplete_tail_seed && !has_structured_long_candidate(ctx, work)) {
      ctx.segment_list.clear();
      if (build_segment_candidates_timed(ctx, ctx.segment_list, false, false)) merge_behind(ctx, work, ctx.segment_list);
    }
    ctx.segment_structure = has_structured_long_candidate(ctx, work);
  }
  drop_unweighted_complete_candidates(lookup_facts(ctx), ctx.segment_paths(), ctx.long_search(), work);
  if (!structured_long_key(ctx)) merge_exact_or_open_tail(ctx, work);
  add_learned_query_choice_bonuses(ctx, key, work);
  if (n < 5)
    sort_candidates_timed(ctx, work);
  else
    sort_candidates_lightweight(ctx, work);
  ensure_fuzzy_complete_candidates_in_window(ctx, work, max_candidate_page_size(), 3);
  const bool extendable = key_has_extendable_tail_cached(ctx, key, n);
  if (!structured_long_key(ctx)) {
    tidy_partial_window(ctx, work);
    reorder_around_single_char_partial(ctx, work);
    complete_leading_prefix_candidates(ctx, work);
    if (!extendable) {
      promote_first_segmented_exact_candidate(ctx, work);
      promote_single_char_tail_candidate(ctx, work);
      promote_longest_partial_unless_settled(ctx, work, max_candidate_page_size());
    }
    apply_three_syllable_partial_order(ctx, work, max_candidate_page_size());
    if (!ctx.has_apostrophe) {
      insert_first_syllable_char_partial(ctx, work);
      promote_first_syllable_head_partial(ctx, work);
    }
  } else if (!extendable) {
    promote_first_segmented_exact_candidate(ctx, work);
    promote_single_char_tail_candidate(ctx, work);
  }
  if (long_list_has_exact_complete(ctx, work)) cap_candidates_per_kind(ctx, work);
}

// The seed cut to the lookup limit into the road's list.
void limit_seed(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& work = ctx.working_list;
  const std::int32_t n = ctx.syllable_count;
  if (ctx.has_apostrophe && n > 1) drop_single_char_complete_candidates(work);
  drop_single_astral_char_candidates(work);

  ctx.lookup_limit = candidate_lookup_limit(road_state(ctx));
  if (ctx.seed_from_lookup && ctx.multi_syllable) {
    ctx.partial_room = std::max(3 * max_candidate_page_size(), count_single_cjk_partials(work) + max_candidate_page_size());
    ctx.partial_room = std::min(ctx.partial_room, 256);
    if (ctx.partial_room > 0 && ctx.partial_room < ctx.lookup_limit) ctx.lookup_limit = ctx.partial_room;
  }
  promote_reduplicated_candidate(ctx, work, ctx.lookup_limit);
  ensure_fuzzy_complete_candidates_in_window(ctx, work, max_candidate_page_size(), 3);
  TkxCandidateList& out = road_list(ctx);
  const std::size_t take = std::min(work.size(), static_cast<std::size_t>(std::max(ctx.lookup_limit, 0)));
  out.assign(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(take));
}

void run_list_passes(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  add_confirmed_prefix_user_continuations(ctx, out);
  if (long_list_has_exact_complete(ctx, out)) cap_candidates_per_kind(ctx, out);
  const bool limited_structure = has_structured_long_candidate(ctx, out);
  if (n > 8 && !limited_structure) merge_exact_or_open_tail(ctx, out);
  apply_candidate_penalties(pass_services(ctx), key, out);
  shape_scores_by_length(lookup_facts(ctx), pass_services(ctx), out);
  const std::uint64_t tick = lookup_tick();
  demote_pairs_against_best_words(ctx, out);
  adjust_two_syllable_words_by_char_rank(ctx, out);
  add_post_stage_time(ctx, tick);
  penalize_boundary_shifted_paths(ctx, out);
  reward_long_segment_paths(ctx, out);
  add_learned_query_choice_bonuses(ctx, key, out);
  ctx.scratch_list.clear();
  if (build_leading_prefix_partial_candidates(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  if (limited_structure)
    sort_candidates_lightweight(ctx, out);
  else
    sort_candidates_timed(ctx, out);
  if (ctx.has_apostrophe && n > 1) {
    const TkxCandidateList reference = out;
    filter_candidates_by_apostrophes(ctx, out, reference);
  }
  const std::int32_t page = max_candidate_page_size();
  if (limited_structure) {
    tidy_partial_page(ctx, out);
    if (n > 8) {
      promote_first_segmented_exact_candidate(ctx, out);
      promote_single_char_tail_candidate(ctx, out);
      promote_longest_partial_unless_settled(ctx, out, page);
    }
    ensure_short_exact_tail_completion_visible(ctx, out);
    apply_three_syllable_partial_order(ctx, out, page);
  } else {
    tidy_partial_window(ctx, out);
    ensure_short_exact_tail_completion_visible(ctx, out);
    if (n > 8) {
      promote_first_segmented_exact_candidate(ctx, out);
      promote_single_char_tail_candidate(ctx, out);
      promote_longest_partial_unless_settled(ctx, out, page);
    }
    apply_three_syllable_partial_order(ctx, out, page);
    promote_reduplicated_candidate(ctx, out, page);
    place_first_syllable_char_partial(ctx, out);
    reorder_around_single_char_partial(ctx, out);
    complete_leading_prefix_candidates(ctx, out);
    if (!ctx.has_apostrophe) {
      insert_first_syllable_char_partial(ctx, out);
      promote_first_syllable_head_partial(ctx, out);
    }
    promote_word_over_first_char_partial(lookup_facts(ctx), pass_services(ctx), out);
  }
  ensure_short_exact_tail_completion_visible(ctx, out);
}

using F = TkxSequenceFrame;

// Finishers of the full road's line forms; the exit answers the marker.
void finish_summary(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, road_summary(f.ctx, marker)); }
void finish_form_d(F& f, const std::u16string& marker) { finalize_candidate_list(f.ctx, form_d_summary(f.ctx, marker)); }
void finish_fast_form_d(F& f, const std::u16string& marker) {
  finish_fast_path_lookup(f.ctx, form_d_summary(f.ctx, marker));
}
// The full finish: the summary, the three-syllable notes, the stage times,
// then the top's line.
void finish_full(F& f, const std::u16string&) {
  TkxCandidateBuildContext& ctx = f.ctx;
  finish_road_inline_with_debug_text(ctx, [&] {
    std::u16string text = road_summary_head(ctx) + road_allinit(ctx);
    if (ctx.last_lookup().m_last_three_syllable_partial_preference_kind > 0)
      text += u" b3pref=" + int_to_text(ctx.last_lookup().m_last_three_syllable_partial_preference_kind);
    text += ctx.last_lookup().m_last_three_syllable_partial_debug_info;
    text += ctx.last_lookup().m_last_full_path_debug_info;
    return text + road_top_debug(ctx);
  });
}

bool short_three(F& f) { return f.ctx.short_full_pinyin && f.n <= 3; }
bool trusted_top(F& f) { return top_is(f.ctx, is_trusted_complete_candidate); }

// Skip notes of the passes a long complete top skips.
constexpr std::u16string_view kSkipFqv0 = u" tfqv0=[skip-long-partial]";
constexpr std::u16string_view kSkipVisprep0 = u" tvisprep0=[skip-long-partial]";
constexpr std::u16string_view kSkipFx = u" tfx=[skip-long-partial]";
constexpr std::u16string_view kSkipFqv1 = u" tfqv1=[skip-long-partial]";
constexpr std::u16string_view kSkipFx2 = u" tfx2=[skip-long-partial]";
constexpr std::u16string_view kSkipFqv3 = u" tfqv3=[skip-long-partial]";

// The sub-query sentence again, unless the first search missed under a
// partial top or the top is a long complete candidate.
void retry_subquery_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  if (subquery_missed_on_partial_top(ctx, out) || is_long_complete_top(ctx, out)) {
    ctx.subquery_result = false;
    road_debug_note(ctx, u" tss2=[skip-prev-miss]");
  } else {
    ensure_best_subquery_sentence_candidate_visible(ctx, out, ctx.subquery_result);
  }
}

// The debug target's mark after a stage (note_debug_target_stage).
template <std::int32_t bit>
bool target_mark_row(F& f) {
  note_debug_target_stage(f.ctx, bit, f.out);
  return false;
}

bool has_weighted_or_segmented_complete_top_list(F& f) { return has_weighted_or_segmented_complete(f.ctx, f.out); }

// The guards, exits and finishers of the full road's rows.
bool seeded_key(F& f) { return f.ctx.seeded; }
bool multi_syllable_key(F& f) { return f.ctx.multi_syllable; }
bool wide_key(F& f) { return f.wide; }
bool extendable_without_pending_chain(F& f) { return f.extendable && !f.ctx.dictionary_chain_pending; }
bool over_nine(F& f) { return f.n > 9; }
bool not_full_pinyin(F& f) { return !f.full_pinyin; }
bool short_three_over_two(F& f) { return short_three(f) && f.n > 2; }
bool mid_length_full_pinyin(F& f) { return f.full_pinyin && f.n >= 4 && f.n <= 6; }
// The chains run unless the sub-query solver's answer already stands as a
// user or locked top.
bool chains_wanted(F& f) { return !f.ctx.subquery_result || !is_user_or_locked_complete_top(f.ctx, f.out); }
bool chain_prefix_wanted(F& f) { return !(f.full_pinyin && has_weighted_or_segmented_complete_top_list(f)); }
// The full exact chain again, when the list has neither an exact-length
// complete top nor a weighted or segmented complete candidate.
bool no_complete_of_the_key(F& f) {
  return !has_exact_length_complete_top(f.ctx, f.out) && !has_weighted_or_segmented_complete_top_list(f);
}

TkxRowExit fqv0_exit(F& f) { return incremental_early_exit(f.ctx, u"fqv0", false, 0); }
TkxRowExit prepostvis_exit(F& f) { return incremental_locked_exit(f.ctx, u"prepostvis"); }
TkxRowExit prepost_exit(F& f) { return incremental_early_exit(f.ctx, u"prepost", false, 0); }
TkxRowExit postchain_exit(F& f) { return incremental_early_exit(f.ctx, u"postchain", true, 0); }
TkxRowExit prewindow_exit(F& f) { return incremental_early_exit(f.ctx, u"prewindow", true, 0); }
TkxRowExit short_fast_exit(F& f) { return exit_when(short_three(f) && trusted_top(f), u"shortfast=1"); }
TkxRowExit short_promotions_exit(F& f) { return exit_when(trusted_top(f), u"shortfast=1 prefqv=0"); }
TkxRowExit oracle_exit(F& f) {
  return exit_when(f.oracle && f.ctx.long_full_pinyin && f.n > 9 && is_user_or_locked_complete_top(f.ctx, f.out), u"");
}
TkxRowExit full_end_exit(F&) { return exit_when(true, u""); }
TkxRowExit partial_final_exit(F&) { return exit_when(true, u"partialfinal=1 xtail=1"); }
TkxRowExit short_partial_top_exit(F& f) {
  return exit_when(top_is(f.ctx, is_covering_partial_candidate) && !partial_top_fast_path_declines(f.ctx),
                   u"shortpartialfast=1 prefqv=0");
}
void finish_short_partial_top(F& f, const std::u16string& marker) {
  finish_partial_top_fast_path(f.ctx, road_summary(f.ctx, marker));
}
TkxRowExit short_particle_tail_exit(F& f) { return exit_when(trusted_top(f), u"shortptail=1 prefqv=0"); }
TkxRowExit learned_repair_exit(F& f) {
  return exit_when(top_is(f.ctx, complete_candidate_covered_by_learned_choices), u"fastrepair=1");
}
TkxRowExit mid_exit(F& f) { return exit_when(f.full_pinyin && f.n <= 8 && trusted_top(f), u"midfast=1"); }
TkxRowExit sub_query_exit(F& f) {
  return exit_when(f.ctx.subquery_result && (trusted_top(f) || is_user_or_locked_complete_top(f.ctx, f.out)), u"");
}
void finish_sub_query(F& f, const std::u16string&) {
  finalize_candidate_list(f.ctx, road_summary_head(f.ctx) + road_allinit(f.ctx));
}
TkxRowExit stable_post_exit(F& f) {
  return exit_when(f.full_pinyin && f.n >= 10 && has_weighted_complete_candidate(f.ctx, f.out, f.n) &&
                       top_is(f.ctx, is_supported_complete_candidate),
                   u"stablepost=1");
}
TkxRowExit stable_consensus_exit(F& f) {
  return exit_when(f.full_pinyin && f.n > 7 && has_exact_length_complete_top(f.ctx, f.out), u"stablecons=1");
}
bool typo_prefix_behind_row(F& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (build_typo_prefix_candidate(ctx, ctx.safe_fragment_candidate, false, true))
    merge_behind(ctx, f.out, TkxCandidateList{ctx.safe_fragment_candidate});
  return false;
}

// partialfinal: a key with an extendable tail (and no dictionary chain
// pending) ends on its tails and completions.
constexpr TkxSequenceRow kx_full_partial_final_rows[] = {
    {.name = "typo-prefix-final", .run = typo_prefix_behind_row, .guard = over_nine},
    {.name = "particle-tails-final", .run = list_row<apply_particle_tails>},
    {.name = "learned-choice-final", .run = list_row<ensure_key_learned_choice_visible>},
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
     .finish = finish_fast_line, .stage = u"tfqv0"},
};

constexpr TkxSequenceRow kx_full_first_promotion_rows[] = {
    {.name = "strongest-short-exact-0", .run = list_row<promote_strongest_short_exact_candidate>, .stage = u"texactd0"},
    {.name = "head-tail-0", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3210"},
    {.name = "latest-user-choice-0", .run = list_row<promote_latest_user_choice>, .stage = u"tuser0"},
    {.name = "two-word-split-0", .run = wide_list_row<promote_two_word_split_candidate>, .stage = u"ttail0"},
    {.name = "visible-promotions-0",
     .run = wide_unless_long_top_row<run_visible_promotions, kSkipVisprep0>,
     .exit = prepostvis_exit,
     .finish = finish_fast_line, .stage = u"tvisprep0"},
};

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

constexpr TkxSequenceRow kx_full_chain_rows[] = {
    {.name = "full-window-0", .run = list_row<promote_best_full_window_candidate>, .stage = u"tvfull"},
    {.name = "full-exact-chain-0", .run = wide_unless_long_top_row<ensure_full_exact_chain_visible, kSkipFx>, .stage = u"tfx"},
    {.name = "chunk-chain-0", .run = list_row<ensure_chunk_chain_visible>, .stage = u"txcc"},
    {.name = "chunk-chain-mark", .run = target_mark_row<2048>},
    {.name = "chain-prefix",
     .run = group_rows<kx_full_chain_prefix_rows>,
     .guard = chain_prefix_wanted},
    {.name = "chains-mark",
     .run = target_mark_row<16384>,
     .exit = postchain_exit,
     .finish = finish_fast_line},
};

// Second half.
constexpr TkxSequenceRow kx_full_mid_length_rows[] = {
    {.name = "particle-tail-visible", .run = list_row<ensure_sentence_particle_tail_visible>},
    {.name = "short-segment-dp", .run = list_row<build_short_segment_dp_candidate>},
    {.name = "chunk-chain-1", .run = list_row<ensure_chunk_chain_visible>},
};

constexpr TkxSequenceRow kx_full_second_half_rows[] = {
    {.name = "covering-partial-0", .run = list_row<promote_covering_weighted_partial>, .stage = u"tprefix0"},
    {.name = "longest-partial-0", .run = list_row<promote_longest_weighted_partial>, .stage = u"tdictprefix0"},
    {.name = "strong-long-0", .run = list_row<promote_best_complete_long_candidate>, .stage = u"tstrongprefix0"},
    {.name = "particle-measure-tails-0", .run = list_row<apply_particle_and_measure_word_tails>, .stage = u"tmodal0"},
    {.name = "mid-length-sentences",
     .run = group_rows<kx_full_mid_length_rows>,
     .guard = mid_length_full_pinyin},
    {.name = "full-query-visible-1",
     .run = wide_unless_long_top_row<ensure_full_query_exact_complete_candidate_visible, kSkipFqv1>, .stage = u"tfqv1"},
    {.name = "head-tail-2", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3212"},
    {.name = "strong-long-1", .run = list_row<promote_best_complete_long_candidate>, .stage = u"tstrongprefix1"},
    {.name = "full-exact-chain-1",
     .run = unless_long_top_row<ensure_full_exact_chain_visible, kSkipFx2>,
     .guard = no_complete_of_the_key,
     .stage = u"tfx2"},
    {.name = "top-partial-extension", .run = list_row<promote_complete_extension_of_top_partial>, .stage = u"textend0"},
    {.name = "particle-measure-tails-1", .run = list_row<apply_particle_and_measure_word_tails>, .stage = u"tmodal1"},
    {.name = "final-particle-sentence-0",
     .run = list_row<promote_sentence_final_particle_sentence>, .stage = u"tlemodal0"},
    {.name = "learned-choice-visible", .run = list_row<ensure_key_learned_choice_visible>, .stage = u"tprefq0"},
    {.name = "full-query-visible-2",
     .run = wide_list_row<ensure_full_query_exact_complete_candidate_visible>, .stage = u"tfqv2"},
    {.name = "head-tail-3", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb3213"},
    {.name = "sub-query-sentence", .run = list_row<retry_subquery_sentence>, .stage = u"tss2"},
    {.name = "full-window-1", .run = wide_list_row<promote_best_full_window_candidate>, .stage = u"tvfull3"},
    {.name = "window-supported-0", .run = wide_list_row<promote_window_supported_candidate>, .stage = u"tvsup3"},
    {.name = "locked-complete-0",
     .run = list_row<promote_locked_complete_candidate>,
     .exit = prewindow_exit,
     .finish = finish_fast_line},
};

constexpr TkxSequenceRow kx_full_wide_window_rows[] = {
    {.name = "window-repair", .run = list_row<ensure_best_exact_window_repair_complete_candidate_visible>},
    {.name = "window-supported-1", .run = list_row<promote_window_supported_candidate>},
    {.name = "locked-complete-1", .run = list_row<promote_locked_complete_candidate>},
    {.name = "full-window-2", .run = list_row<promote_best_full_window_candidate>},
    {.name = "full-query-visible-3", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "head-tail-4", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "particle-tails-0", .run = list_row<apply_particle_tails>},
    {.name = "window-supported-2", .run = list_row<promote_window_supported_candidate>},
    {.name = "locked-complete-2", .run = list_row<promote_locked_complete_candidate>},
};

constexpr TkxSequenceRow kx_full_oracle_rows[] = {
    {.name = "particle-tails-1", .run = list_row<apply_particle_tails>},
    {.name = "oracle-sentence-0", .run = list_row<promote_oracle_sentence>},
    {.name = "top-oracle-sentence",
     .run = top_oracle_row,
     .exit = oracle_exit,
     .finish = finish_form_d},
};

// Final passes.
constexpr TkxSequenceRow kx_full_window_support_rows[] = {
    {.name = "window-supported-3", .run = list_row<promote_window_supported_candidate>},
    {.name = "locked-complete-3", .run = list_row<promote_locked_complete_candidate>},
};

constexpr TkxSequenceRow kx_full_query_rows[] = {
    {.name = "full-query-visible-4", .run = list_row<ensure_full_query_exact_complete_candidate_visible>},
    {.name = "locked-complete-4", .run = list_row<promote_locked_complete_candidate>},
};

constexpr TkxSequenceRow kx_full_consensus_rows[] = {
    {.name = "window-consensus-1", .run = list_row<ensure_best_exact_window_consensus_complete_candidate_visible>},
    {.name = "incomplete-tail-completion", .run = list_row<promote_incomplete_tail_completion>},
    {.name = "weighted-near-duplicate", .run = list_row<prefer_weighted_near_duplicate_top>},
};

constexpr TkxSequenceRow kx_full_final_rows[] = {
    {.name = "span-dp-sentence", .run = list_row<promote_span_dp_sentence>, .stage = u"tlexsub"},
    {.name = "resolved-query-visible-0", .run = list_row<ensure_resolved_full_query_candidate_visible>, .stage = u"tvrs2"},
    {.name = "window-support", .run = group_rows<kx_full_window_support_rows>, .stage = u"tvsup2"},
    {.name = "full-window-3", .run = list_row<promote_best_full_window_candidate>, .stage = u"tvfull2"},
    {.name = "full-query", .run = group_rows<kx_full_query_rows>, .stage = u"tfqv2"},
    {.name = "head-tail-5", .run = list_row<promote_three_syllable_head_tail>, .stage = u"tb321"},
    {.name = "window-consensus", .run = group_rows<kx_full_consensus_rows>, .stage = u"tvcons2"},
    {.name = "closing-promotions", .run = group_rows<kx_timed_closing_rows>},
    {.name = "prefix-repair-2", .stage = u"tpref2"},
    {.name = "full-query-visible-5", .run = unless_long_top_row<ensure_full_query_exact_complete_candidate_visible, kSkipFqv3>},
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
    {.name = "promote-three-syllable-head-tail", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "promote-latest-user-choice", .run = list_row<promote_latest_user_choice>},
    {.name = "promote-two-word-split-candidate", .run = list_row<promote_two_word_split_candidate>},
    {.name = "promote-three-syllable-head-tail-2", .run = list_row<promote_three_syllable_head_tail>},
    {.name = "sort-candidates-lightweight", .run = list_row<sort_candidates_lightweight>},
    {.name = "short-promotions-exit",
     .exit = short_promotions_exit,
     .finish = finish_summary},
};

// The full road in order: the seed, the list passes, the exits and the long
// sequence.
constexpr TkxSequenceRow kx_full_rows[] = {
    {.name = "apostrophe-seed", .run = context_row<prepare_apostrophe_seed>},
    {.name = "shape-seed", .run = context_row<shape_seed>, .guard = seeded_key},
    {.name = "multi-syllable-seed", .run = context_row<shape_multi_syllable_seed>, .guard = multi_syllable_key},
    {.name = "limit-seed", .run = context_row<limit_seed>},
    {.name = "list-passes", .run = context_row<run_list_passes>},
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
    {.name = "pre-post-exit",
     .exit = prepost_exit,
     .finish = finish_fast_line},
    {.name = "first-half-repair", .run = group_rows<kx_full_first_repair_rows>},
    {.name = "learned-repair-exit",
     .exit = learned_repair_exit,
     .finish = finish_summary},
    {.name = "mid-exit",
     .exit = mid_exit,
     .finish = finish_summary},
    // Sub-query solver.
    {.name = "sub-query", .run = list_row<run_subquery_solver>, .stage = u"tss"},
    {.name = "sub-query-settled",
     .run = list_row<mark_subquery_skipped>,
     .exit = sub_query_exit,
     .finish = finish_sub_query},
    // Chains.
    {.name = "chains",
     .run = group_rows<kx_full_chain_rows>,
     .guard = chains_wanted},
    // Second half.
    {.name = "second-half", .run = group_rows<kx_full_second_half_rows>},
    {.name = "wide-windows", .run = group_rows<kx_full_wide_window_rows>, .guard = wide_key},
    // Late exits.
    {.name = "stable-post-exit",
     .exit = stable_post_exit,
     .finish = finish_form_d},
    {.name = "consensus",
     .run = wide_list_row<ensure_best_exact_window_consensus_complete_candidate_visible>,
     .exit = stable_consensus_exit,
     .finish = finish_fast_form_d},
    {.name = "oracle", .run = group_rows<kx_full_oracle_rows>},
    // Final passes.
    {.name = "final-passes", .run = group_rows<kx_full_final_rows>},
};

}  // namespace

void run_full_road(TkxCandidateBuildContext& ctx) {
  TkxSequenceFrame frame = sequence_frame(ctx);
  run_sequence(kx_full_rows, std::size(kx_full_rows), frame);
}

void run_fallback(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  TkxCandidate raw;
  raw.text = ctx.composition().shown_text();
  raw.comment = ctx.key_syllable_text;
  raw.score = 0;
  raw.source = cs_rule;
  raw.has_dict_weight = false;
  raw.dict_weight = 0;
  out.assign(1, raw);
  if (ctx.multi_syllable) {
    add_leading_single_char_partials(ctx, out);
    tidy_partial_window(ctx, out);
    ensure_first_syllable_char_partial_visible(ctx, out, 1);
  }
  finish_road_inline_with_debug_text(ctx, [&] {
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
