/*
 * Supplies the small steps that the cascade's rows and finishers are built from: gates on the
 * key's shape, merges into the candidate list, and the endings of a lookup. Rows leave their
 * results in the build context, the merge steps move them into the engine state's candidate list,
 * and a finisher then settles that list and records the summary. A finisher that takes a candidate
 * from the context relies on an earlier row having filled that field.
 */
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/roads/kx_roads_state.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {

bool has_provider(const TkxCandidateBuildContext& ctx) { return road_state(ctx).dictionary.m_dictionary != nullptr; }

bool key_is_full_pinyin(TkxCandidateBuildContext& ctx) { return is_full_pinyin_key(road_state(ctx), ctx.lookup_key); }

TkxStringArray key_syllable_texts(TkxCandidateBuildContext& ctx) {
  TkxStringArray texts;
  for (const TkxPinyinSyllable& s : split_query_syllables(road_state(ctx), ctx.lookup_key, false))
    texts.push_back(normalize_lookup_key(s.text));
  return texts;
}

bool plain_shape(const TkxCandidateBuildContext& ctx) { return !ctx.all_initials && !ctx.has_dangling_initial; }

// Answers false even when a fragment was built; the outcome is in function_word_fragment_built.
// The fragment is cleared first so that nothing from an earlier attempt stays in it.
bool build_function_word_fragment(TkxCandidateBuildContext& ctx) {
  ctx.function_word_fragment = {};
  ctx.function_word_fragment_built = build_function_word_sentence_partial(ctx, ctx.function_word_fragment);
  return false;
}

// Lets through keys of 5 to 40 syllables: 5 and 40 pass, 4 and 41 do not. The incremental-step
// test comes last, so it runs only for keys that passed the other conditions.
bool long_key_gate(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  return has_provider(ctx) && ctx.multi_syllable && n > 4 && n <= 40 && plain_shape(ctx) &&
         is_incremental_composition_step(ctx);
}

void publish_working_list_sorted(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = road_state(ctx).candidates.m_candidates;
  list = ctx.working_list;
  // The tick is taken after the copy, so a time measured from it covers the sort but not the
  // copying.
  ctx.stage_tick = lookup_tick();
  sort_candidates_lightweight(ctx, list);
}

void merge_into_candidates(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  TkxEngineState& e = road_state(ctx);
  e.candidates.m_candidates = merge_candidate_lists(e, e.candidates.m_candidates, list, 0);
}

// Differs from merge_into_candidates only in argument order: here the new list goes first and the
// current candidates second.
void merge_in_front(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  TkxEngineState& e = road_state(ctx);
  e.candidates.m_candidates = merge_candidate_lists(e, list, e.candidates.m_candidates, 0);
}

// Overwrites scratch_list, so a caller must not keep anything there across the call. On false the
// candidate list is untouched.
bool prefix_merge(TkxCandidateBuildContext& ctx) {
  ctx.scratch_list.clear();
  if (!lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.scratch_list) || ctx.scratch_list.empty())
    return false;
  merge_into_candidates(ctx, ctx.scratch_list);
  return true;
}

// Weak partials are dropped from the scratch list before the merge, so they don't reach the
// candidates by this step. True means the lookup found prefixes, even if the drop then left none
// to merge.
bool weak_prefix_merge(TkxCandidateBuildContext& ctx) {
  ctx.scratch_list.clear();
  if (!lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.scratch_list) || ctx.scratch_list.empty())
    return false;
  drop_weak_partial_candidates(ctx, ctx.scratch_list);
  merge_into_candidates(ctx, ctx.scratch_list);
  return true;
}

void prefix_placement(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = road_state(ctx).candidates.m_candidates;
  tidy_partial_window(ctx, list);
  place_first_syllable_char_partial(ctx, list);
  reorder_around_single_char_partial(ctx, list);
}

// The answer depends on whether the list was filled, not on what the lookup returns. The pairs
// stay in fixed_head_tail_list for a later step; nothing is merged here.
bool fetch_fixed_head_tail(TkxCandidateBuildContext& ctx) {
  ctx.fixed_head_tail_list.clear();
  get_three_syllable_char_pair_candidates(ctx, ctx.lookup_key, ctx.fixed_head_tail_list);
  return !ctx.fixed_head_tail_list.empty();
}

void add_head_partials(TkxCandidateBuildContext& ctx) {
  add_leading_char_partials_limited(ctx, road_state(ctx).candidates.m_candidates, 0);
}

// The old leader is lost, not moved down: with A, B in the list, C gives C, B. An empty list
// becomes just C.
void overwrite_first(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  TkxCandidateList& list = road_state(ctx).candidates.m_candidates;
  if (list.empty())
    list.push_back(cand);
  else
    list.front() = cand;
}

void put_first(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  put_candidate_first(ctx, road_state(ctx).candidates.m_candidates, cand);
}

void record_path(TkxCandidateBuildContext& ctx, const TkxCandidate& cand, const std::u16string& path,
                 std::int32_t score) {
  remember_candidate_segment_path(road_state(ctx), cand.text, cand.comment, path, score);
}

// Partials are added before the sort so that they are ranked with the rest. The top path is
// updated after the penalized candidates are filtered, so it follows the list that remains, and
// the debug line is written from that same list.
void particle_finish(TkxCandidateBuildContext& ctx, const std::u16string& summary, bool with_path_debug) {
  TkxEngineState& e = road_state(ctx);
  TkxCandidateList& list = e.candidates.m_candidates;
  add_leading_char_partials_limited(ctx, list, 6);
  ensure_first_syllable_char_partial_visible(ctx, list, 2);
  sort_candidates_lightweight(ctx, list);
  drop_single_astral_char_candidates(list);
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  if (e.settings.m_config.debug_mode) {
    std::u16string& extra = e.last_lookup.m_last_lookup_debug_extra;
    extra = summary;
    // The list can be empty by now, and then the summary stands without a top list.
    if (!list.empty()) {
      extra += u' ';
      extra += top_list_debug(ctx);
    }
    if (with_path_debug) extra += e.last_lookup.m_last_full_path_debug_info;
  }
  finish_lookup_passes(ctx);
  // Page and selection go back to the start because the old indexes belonged to the previous list.
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

void finish_preserved_top(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  // Needs a non-empty list, since front() has no meaning on an empty one. The top is copied
  // because the call works on the context that owns the list, and a reference into the list could
  // be left dangling if it were rebuilt.
  const TkxCandidate top = road_state(ctx).candidates.m_candidates.front();
  try_preserved_tail_fast_path(ctx, summary, top, false);
}

void finish_preserved_forced_top(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finish_preserved_top(ctx, summary);
  // The front is read again after finishing, so the forced top is whatever leads the finished
  // list, which need not be the candidate that led before.
  const TkxCandidateList& list = road_state(ctx).candidates.m_candidates;
  if (!list.empty()) set_forced_visible_top(ctx, list.front(), false);
}

void finish_final_forced_top(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finalize_candidate_list(ctx, summary);
  const TkxCandidateList& list = road_state(ctx).candidates.m_candidates;
  if (!list.empty()) set_forced_visible_top(ctx, list.front(), false);
}

// This finisher and the placed and uncompleted ones make the same call and differ only in the last
// two flags: both set here, only the last set for placed, neither for uncompleted.
void finish_prefix_partial_full(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_prefix_partial_fast_path(ctx, summary, false, true, true);
}

void finish_prefix_partial_placed(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_prefix_partial_fast_path(ctx, summary, false, false, true);
}

void finish_inline_line(TkxCandidateBuildContext& ctx, const std::u16string& summary) { finish_inline(ctx, summary); }

void finish_prefix_partial_uncompleted(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_prefix_partial_fast_path(ctx, summary, false, false, false);
}

void finish_preserved_alternate(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_preserved_tail_fast_path(ctx, summary, ctx.alternate_candidate, false);
}

// The mark is set after the finisher has run, so it applies to the finished list.
void finish_preserved_alternate_closed(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finish_preserved_alternate(ctx, summary);
  mark_list_not_extendable(ctx);
}

void finish_preserved_composed(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_preserved_tail_fast_path(ctx, summary, ctx.composed_candidate, false);
}

void finish_preserved_head_composed(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_preserved_tail_fast_path(ctx, summary, ctx.head_composed_candidate, false);
}

void finish_preserved_chain(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  try_preserved_tail_fast_path(ctx, summary, ctx.dictionary_chain_candidate, false);
}

void finish_preserved_chain_compound(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  finish_preserved_chain(ctx, summary);
  // The chain candidate is looked up by text and comment, since finishing may have moved it from
  // the front. Only the first match changes its display kind, and the context's own copy keeps the
  // old one. Without a match no candidate changes, but the list is still marked as not extendable.
  for (TkxCandidate& c : road_state(ctx).candidates.m_candidates) {
    if (!same_text_and_comment(c, ctx.dictionary_chain_candidate)) continue;
    c.display_kind = cdk_lm_compound;
    break;
  }
  mark_list_not_extendable(ctx);
}

void finish_particle_line(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  particle_finish(ctx, summary, false);
}

void finish_particle_line_with_path(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  particle_finish(ctx, summary, true);
}

// Adds no partials and does no sort, so the rows' order stands apart from what the filter does.
// Unlike particle_finish, it writes the debug line before filtering, so the top list shown there
// may include candidates the filter then removes.
void finish_exact_word_line(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = road_state(ctx);
  write_full_perf_line(ctx);
  if (e.settings.m_config.debug_mode) {
    std::u16string& debug = e.last_lookup.m_last_lookup_debug_extra;
    debug = summary;
    if (!e.candidates.m_candidates.empty()) {
      debug += u' ';
      debug += top_list_debug(ctx);
    }
    debug += e.last_lookup.m_last_full_path_debug_info;
  }
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
}

}  // namespace kx
