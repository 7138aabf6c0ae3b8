// The short exact road.
#include "engine/roads/kx_roads_short.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_entry_tests.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/promotions/kx_promotions_learned_coverage.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/sorting/kx_sorting_path_rescoring.h"
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_window.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/partials/kx_partials_zero_initial.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/sources/kx_sources_three_syllable.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

namespace kx {
namespace {

bool skips_light_sort(const TkxCandidateBuildContext& ctx) { return ctx.short_full_pinyin && ctx.syllable_count == 2; }

bool top_is_user_word(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = road_list(ctx);
  return !list.empty() && list.front().source == cs_user;
}

// Learned-choice bonuses of complete candidates: the session's latest choice,
// the provider's latest choice text and the provider's query-choice bonus.
void add_short_choice_bonuses(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxEngineState& e = *ctx.engine;
  const std::u16string normalized = normalize_lookup_key(ctx.lookup_key);
  for (TkxCandidate& c : list) {
    if (!trim(c.comment).empty()) continue;
    if (is_latest_query_choice(e, c.text)) c.score += 820;
    if (!ctx.latest_choice_text.empty() && same_text_ascii_ci(ctx.latest_choice_text, trim(c.text))) c.score += 760;
    if (e.dictionary.m_dictionary) c.score += e.dictionary.m_dictionary->get_query_choice_bonus(normalized, c.text);
  }
}

// Step 17.7 (and its twin of the short partial road): the safe fragment alone
// with the leading single-character partials.
void finish_short_stable_prefix(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  out.assign(1, ctx.safe_fragment_candidate);
  add_leading_single_char_partials(ctx, out);
  tidy_partial_page(ctx, out);
  if (out.empty())
    out.push_back(ctx.safe_fragment_candidate);
  else
    out.front() = ctx.safe_fragment_candidate;
  try_prefix_partial_fast_path(ctx, road_summary(ctx, u"lightweight=0 shortstableprefix=1"), false, true, true);
}

void finish_short(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  infer_paths_for_top_complete_candidates(ctx, out);
  promote_best_path_scored_candidate(ctx, out);
  promote_segmented_over_pathless_top(ctx, out);
  ensure_full_query_exact_complete_candidate_visible(ctx, out);
  promote_three_syllable_head_tail(ctx, out);
  apply_particle_tails(ctx, out);
  promote_strongest_short_exact_candidate(ctx, out);
  promote_three_syllable_head_tail(ctx, out);
  promote_latest_user_choice(ctx, out);
  ensure_learned_query_choice_visible(ctx, ctx.lookup_key, out);
  if (!ctx.head_only) ensure_single_char_chain_visible(ctx, out);
  apply_self_drop_filter(ctx);
  merge_short_exact_candidates(ctx, out);
  sort_candidates_lightweight(ctx, out);
  merge_short_exact_candidates(ctx, out);
  finish_road_inline(ctx, road_summary(ctx, u"lightweight=0 shortfast=1"));
}

// Keys of up to three syllables (step 16); false sends them to the short finish.
bool run_up_to_three_syllables(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (top_is(ctx, is_covering_partial_candidate) &&
      try_finish_partial_top_fast_path(ctx, road_summary(ctx, u"lightweight=0 shortpartialfast=1 prefqv=0")))
    return true;
  if (n > 2) {
    ensure_sentence_particle_tail_visible(ctx, out);
    if (top_is(ctx, is_trusted_complete_candidate)) {
      ctx.best_exact_found = best_exact_complete_candidate(ctx, out, ctx.best_exact_candidate);
      ctx.scratch_list.clear();
      if (build_all_but_last_syllable_partials(ctx, ctx.lookup_key, ctx.scratch_list)) {
        out = merge_candidate_lists(*ctx.engine, out, ctx.scratch_list, 0);
        sort_candidates_lightweight(ctx, out);
        if (ctx.best_exact_found) put_candidate_first(ctx, out, ctx.best_exact_candidate);
        tidy_partial_window(ctx, out);
      }
      finalize_candidate_list(ctx, road_summary(ctx, u"lightweight=0 shortptail=1 prefqv=0"));
      return true;
    }
  }
  promote_strongest_short_exact_candidate(ctx, out);
  if (n == 2 && !ctx.has_apostrophe) {
    ensure_numeral_measure_word_candidate(ctx, out);
    insert_first_syllable_char_partial(ctx, out);
    promote_first_syllable_head_partial(ctx, out);
  }
  if (n == 2 && top_is(ctx, is_trusted_complete_candidate)) {
    finalize_candidate_list(ctx, road_summary(ctx, u"lightweight=0 short2completefast=1 prefqv=0"));
    return true;
  }
  promote_three_syllable_head_tail(ctx, out);
  promote_latest_user_choice(ctx, out);
  build_short_segment_dp_candidate(ctx, out);
  ensure_learned_query_choice_visible(ctx, ctx.lookup_key, out);
  merge_short_exact_candidates(ctx, out);
  if (!ctx.head_only) ensure_single_char_chain_visible(ctx, out);
  apply_self_drop_filter(ctx);
  if (n == 2 && !ctx.has_apostrophe) {
    insert_first_syllable_char_partial(ctx, out);
    promote_first_syllable_head_partial(ctx, out);
  }
  if (top_is(ctx, is_trusted_complete_candidate)) {
    finalize_candidate_list(ctx, road_summary(ctx, u"lightweight=0 shortfast=1 prefqv=0"));
    return true;
  }
  if (n == 2) {
    tidy_partial_window(ctx, out);
    try_prefix_partial_fast_path(ctx, road_summary(ctx, u"lightweight=0 short2partialfast=1 prefqv=0"), false, true, true);
    return true;
  }
  return false;
}

// Keys of four to six syllables (step 17); false sends them to the short finish.
bool run_four_to_six_syllables(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& out = road_list(ctx);
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;
  ensure_sentence_particle_tail_visible(ctx, out);
  build_short_segment_dp_candidate(ctx, out);
  if (top_is(ctx, is_trusted_complete_candidate) && !current_key_has_open_tail(ctx) &&
      !key_has_extendable_tail_cached(ctx, key, n) && !top_is_user_word(ctx)) {
    finalize_candidate_list(ctx, road_summary(ctx, u"lightweight=0 shortptail=1 prefqv=0"));
    return true;
  }
  ctx.scratch_list.clear();
  if (build_all_but_last_syllable_partials(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  ctx.scratch_list.clear();
  if (lookup_exact_leading_prefix_candidates(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  ctx.scratch_list.clear();
  if (build_head_split_partials(ctx, key, ctx.scratch_list)) merge_behind(ctx, out, ctx.scratch_list);
  if (get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) {
    if (!key_ends_with_particle_syllable(key) && key_has_open_or_extendable_tail(ctx)) {
      finish_short_stable_prefix(ctx);
      return true;
    }
    merge_behind(ctx, out, TkxCandidateList{ctx.safe_fragment_candidate});
  }
  sort_candidates_lightweight(ctx, out);
  tidy_partial_page(ctx, out);
  if (!key_ends_with_particle_syllable(key) && promote_ranked_partial_unless_weak_complete(ctx, out, 2)) {
    try_prefix_partial_fast_path(ctx, road_summary(ctx, u"lightweight=0 shortptailprefix=1 prefqv=0"), false, true, true);
    return true;
  }
  promote_two_word_split_candidate(ctx, out);
  build_short_segment_dp_candidate(ctx, out);
  ensure_full_exact_chain_visible(ctx, out);
  promote_window_supported_candidate(ctx, out);
  promote_locked_complete_candidate(ctx, out);
  ensure_full_exact_chain_visible(ctx, out);
  if (!ctx.head_only) ensure_single_char_chain_visible(ctx, out);
  promote_latest_user_choice(ctx, out);
  apply_self_drop_filter(ctx);
  ensure_learned_query_choice_visible(ctx, key, out);
  if (top_is(ctx, is_trusted_complete_candidate)) {
    finalize_candidate_list(ctx, road_summary(ctx, u"lightweight=0 shortchain=1 prefqv=0"));
    return true;
  }
  return false;
}

}  // namespace

void run_short_exact_road(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = *ctx.engine;
  TkxCandidateList& work = ctx.working_list;
  TkxCandidateList& out = road_list(ctx);
  const std::u16string& key = ctx.lookup_key;
  const std::int32_t n = ctx.syllable_count;

  if (ctx.has_apostrophe && n > 1) {
    filter_candidates_by_apostrophes(ctx, work, work);
    drop_candidates_shorter_than(ctx, work, n);
  }
  if (e.dictionary.m_dictionary) ctx.latest_choice_text = get_query_latest_choice_text_cached(e, normalize_lookup_key(key));

  std::uint64_t tick = lookup_tick();
  add_learned_query_choice_bonuses(ctx, key, work);
  append_stage_time(ctx, u"trawbonus", tick);

  tick = lookup_tick();
  if (!skips_light_sort(ctx)) sort_candidates_lightweight(ctx, work);
  drop_single_astral_char_candidates(work);
  append_stage_time(ctx, u"trawsort", tick);

  tick = lookup_tick();
  limit_working_list(ctx);
  if (work.size() > static_cast<std::size_t>(ctx.lookup_limit)) work = out;
  append_stage_time(ctx, u"trawlimit", tick);

  if (ctx.zero_initial_parse_differs && ctx.zero_initial_resplit &&
      build_segment_candidates_timed(ctx, ctx.zero_initial_segment_list, false, true))
    out = merge_candidate_lists(e, out, ctx.zero_initial_segment_list, 0);

  tick = lookup_tick();
  add_confirmed_prefix_user_continuations(ctx, out);
  add_short_choice_bonuses(ctx, out);
  append_stage_time(ctx, u"tshortchoice", tick);

  tick = lookup_tick();
  add_leading_single_char_partials(ctx, out);
  shape_scores_by_length(ctx, out);
  apply_candidate_penalties(ctx, key, out);
  penalize_boundary_shifted_paths(ctx, out);
  reward_long_segment_paths(ctx, out);
  add_learned_query_choice_bonuses(ctx, key, out);
  append_stage_time(ctx, u"tshortscore", tick);

  tick = lookup_tick();
  ctx.scratch_list.clear();
  if (build_leading_prefix_partial_candidates(ctx, key, ctx.scratch_list))
    out = merge_candidate_lists(e, out, ctx.scratch_list, 0);
  append_stage_time(ctx, u"tshortlexprefix", tick);

  tick = lookup_tick();
  if (!skips_light_sort(ctx)) sort_candidates_lightweight(ctx, out);
  append_stage_time(ctx, u"tshortsort2", tick);

  tick = lookup_tick();
  tidy_partial_window(ctx, out);
  append_stage_time(ctx, u"tshortsingle", tick);

  tick = lookup_tick();
  promote_word_over_first_char_partial(ctx, out);
  append_stage_time(ctx, u"tshortfilter2", tick);

  const bool full_pinyin = key_is_full_pinyin(ctx);
  if (!ctx.head_only && full_pinyin && n >= 4 && n <= 6 && !top_comment_has_several_syllables(ctx, out)) {
    ensure_single_char_chain_visible(ctx, out);
    if (top_is(ctx, is_trusted_complete_candidate)) {
      finalize_candidate_list(ctx, road_summary(ctx, u"lightweight=0 shortsimple=1"));
      return;
    }
  }
  if (n >= 4 && n <= 6 && has_weak_user_complete(ctx, out, n)) build_short_segment_dp_candidate(ctx, out);
  if (!ctx.head_only && ctx.multi_syllable && full_pinyin && n >= 5 && n <= 6 &&
      build_direct_phrase_path_candidate(ctx, ctx.direct_path_candidate)) {
    out.assign(1, ctx.direct_path_candidate);
    apply_prefix_repair(ctx, out);
    add_leading_single_char_partials(ctx, out);
    tidy_partial_window(ctx, out);
    apply_particle_tails(ctx, out);
    finish_direct_lite_lookup(ctx, road_summary(ctx, u"shortprefdirect=1"));
    return;
  }
  if (ctx.short_full_pinyin && n <= 3) {
    if (run_up_to_three_syllables(ctx)) return;
  } else if (ctx.short_full_pinyin && n >= 4 && n <= 6) {
    if (run_four_to_six_syllables(ctx)) return;
  }
  finish_short(ctx);
}

}  // namespace kx
