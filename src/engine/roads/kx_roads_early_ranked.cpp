// The ranked, chain and fragment rows of the cascade.
#include "engine/roads/kx_roads_early_ranked.h"
#include "engine/roads/kx_roads_state.h"
#include "engine/roads/kx_roads_frame.h"
#include "engine/roads/kx_roads_visible_promotions.h"
#include "engine/kit/kx_kit_row_runner.h"

#include <iterator>

#include <functional>

#include <algorithm>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/roads/kx_roads_cascade.h"
#include "engine/roads/kx_roads_early_steps.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/sources/kx_sources_open_tails.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sources/kx_sources_everyday_phrases.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/promotions/kx_promotions_whole_key.h"
#include "engine/kit/kx_kit_candidate_predicates.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/reuse/kx_reuse_incremental.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/finishing/kx_finishing_list_filters.h"
#include "engine/repairs/kx_repairs_ranked_path.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/repairs/kx_repairs_safe_fragment.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_list_cleanup.h"
#include "engine/promotions/kx_promotions_oracle.h"
#include "engine/sources/kx_sources_short_sentences.h"
#include "engine/promotions/kx_promotions_top.h"
#include "engine/finishing/kx_finishing_wrappers.h"
#include "engine/spans/kx_spans_lightweight.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

// The stage bit the character-LM check of the chain before the light road
// records for the debug targets.
constexpr std::int32_t kx_prelight_chain_lm_stage_bit = 2048;

// The ranked extension: the path ranked for the previous keystroke extended
// by the letters typed since, into safe_fragment_candidate and
// ranked_candidate_path.
bool ranked_extension(TkxCandidateBuildContext& ctx) {
  ctx.safe_fragment_candidate = {};
  ctx.ranked_candidate_path.clear();
  return extend_last_ranked_path(ctx, ctx.safe_fragment_candidate, ctx.ranked_candidate_path);
}

bool char_composed(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  return is_char_composed_candidate(road_state(ctx), ctx.lookup_key, cand);
}

// The common gate of the long rows: provider, several syllables, full
// pinyin, neither all initials nor a dangling initial.
bool long_full_pinyin_shape(TkxCandidateBuildContext& ctx) {
  return has_provider(ctx) && ctx.multi_syllable && plain_shape(ctx) && key_is_full_pinyin(ctx);
}

void chain_search(TkxCandidateBuildContext& ctx, bool force_search, bool fast_dp, bool incremental_fast_dp) {
  ensure_best_exact_chunk_chain_complete_candidate_visible(ctx, road_state(ctx).candidates.m_candidates, force_search,
                                                           fast_dp, incremental_fast_dp);
}

// The seed of the pre-light search (no text, the spaced key as comment)
// only starts the search: it leaves the list once the search has run, with
// its path when the paths run parallel.
void drop_chain_search_seed(TkxEngineState& e, const std::u16string& seed_comment) {
  TkxCandidateList& list = e.candidates.m_candidates;
  TkxStringArray& paths = e.segment_paths.m_candidate_segment_paths;
  const bool parallel = paths.size() == list.size();
  for (std::size_t i = list.size(); i-- > 0;) {
    if (!trim_view(list[i].text).empty() || list[i].comment != seed_comment) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    if (parallel) paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The comment spells at most one syllable once normalised.
bool comment_is_one_syllable(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  return count_key_syllables(road_state(ctx), normalize_lookup_key(cand.comment), false) <= 1;
}

// A partial top that covers all but about one syllable of the key.
bool is_near_full_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  const std::int32_t need = std::max(ctx.syllable_count - 1, 2);
  return has_comment(cand) && count_text_units(road_state(ctx), trim(cand.text)) >= need &&
         comment_is_one_syllable(ctx, cand);
}

// The fragment rows' common ending: the candidate alone, weak prefix merge,
// head partials, the candidate back on top.
void fragment_list(TkxCandidateBuildContext& ctx, const TkxCandidate& cand, bool weak) {
  road_state(ctx).candidates.m_candidates = {cand};
  if (weak)
    weak_prefix_merge(ctx);
  else
    prefix_merge(ctx);
  add_head_partials(ctx);
  overwrite_first(ctx, cand);
}

// The extendable-tail rows 8 and 9 share their list: the candidate, extended
// by a direction tail when one fits, leads it.
TkxRowExit extendable_tail_list(TkxCandidateBuildContext& ctx, bool with_path, std::u16string_view marker) {
  TkxCandidate cand = ctx.safe_fragment_candidate;
  std::u16string path = ctx.ranked_candidate_path;
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  if (extend_with_direction_tail(ctx, cand, with_path ? path : std::u16string(), ctx.alternate_candidate,
                                 ctx.alternate_candidate_path)) {
    cand = ctx.alternate_candidate;
    path = ctx.alternate_candidate_path;
  }
  road_state(ctx).candidates.m_candidates = {cand};
  if (trim_view(cand.comment).empty() && !path.empty()) record_path(ctx, cand, path, cand.score);
  fragment_list(ctx, cand, true);
  return six_flag_summary(ctx, marker);
}

}  // namespace

void finish_ranked_direction(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  if (ctx.ranked_direction_revalidated)
    finish_preserved_alternate(ctx, summary);
  else
    finish_direct_lite_lookup(ctx, summary);
}

void finish_function_word_fragment(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  if (ctx.syllable_count < 7)
    finish_prefix_partial_full(ctx, summary);
  else
    finish_prefix_partial_placed(ctx, summary);
}

void finish_preserved_complete_top_or_fragment(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  const TkxCandidate cand = first_is_full_length_complete(ctx) ? road_state(ctx).candidates.m_candidates.front()
                                                               : ctx.safe_fragment_candidate;
  try_preserved_tail_fast_path(ctx, summary, cand, false);
}

void finish_fragment_prefix(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxEngineState& e = road_state(ctx);
  finalize_candidate_list(ctx, summary);
  promote_particle_ending_candidate(ctx, e.candidates.m_candidates);
  filter_penalized_candidates(e);
  update_last_ranked_top_path(e);
  refresh_top_debug_note(ctx);
}

TkxRowExit row_early_ranked_path(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!is_incremental_composition_step(ctx) || !long_full_pinyin_shape(ctx) || n <= 4 || n > 8 ||
      is_long_unresolved_tail_key(ctx))
    return std::nullopt;
  if (!ranked_extension(ctx)) return std::nullopt;
  const TkxCandidate cand = ctx.safe_fragment_candidate;
  const std::u16string path = ctx.ranked_candidate_path;
  if (!is_full_length_complete(ctx, cand) || count_path_segments(path) <= 1 || char_composed(ctx, cand) ||
      validate_ranked_path(ctx, cand.text, path))
    return std::nullopt;
  road_state(ctx).candidates.m_candidates = {cand};
  record_path(ctx, cand, path, cand.score);
  if (prefix_merge(ctx)) put_first(ctx, cand);
  return six_flag_summary(ctx, u"rankedearlysafefast=1");
}

bool dictionary_chain_before_light_key(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!long_full_pinyin_shape(ctx) || n <= 4 || n > 8 || is_long_unresolved_tail_key(ctx)) return false;
  if (n != 5 && is_incremental_composition_step(ctx)) return false;
  return !(last_syllable_extends_in_place(ctx, ctx.lookup_key) && !has_strong_exact_suffix_word(ctx, 2) &&
           !has_strong_exact_suffix_word(ctx, 3));
}

bool build_dictionary_chain_before_light(TkxCandidateBuildContext& ctx) {
  ctx.dictionary_chain_candidate = {};
  ctx.dictionary_chain_path.clear();
  ctx.dictionary_chain_built =
      build_dictionary_chain_candidate(ctx, ctx.dictionary_chain_candidate, ctx.dictionary_chain_path);
  return false;
}

TkxRowExit row_dictionary_chain_before_light(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const TkxCandidate& chain = ctx.dictionary_chain_candidate;
  if (!ctx.dictionary_chain_built || !is_full_length_complete(ctx, chain) ||
      count_path_segments(ctx.dictionary_chain_path) <= 1 || char_composed(ctx, chain))
    return std::nullopt;
  TkxCandidateList& list = e.candidates.m_candidates;
  list = {chain};
  record_path(ctx, chain, ctx.dictionary_chain_path, chain.dict_weight);
  prefix_merge(ctx);
  promote_learned_full_query_exact(ctx, list, chain.score);
  if (!list.empty()) ctx.dictionary_chain_candidate = list.front();
  add_leading_single_char_partials(ctx, list);
  tidy_partial_window(ctx, list);
  put_first(ctx, ctx.dictionary_chain_candidate);
  apply_particle_and_measure_word_tails(ctx, list);
  // A chain the character LM reads badly is searched again.
  const TkxStringArray lm_texts = {list.empty() ? std::u16string() : trim(list.front().text)};
  TkxIntArray lm_scores;
  if (get_char_lm_scores_cached(e, lm_texts, lm_scores, 0, std::u16string()) && lm_scores.size() == 1 &&
      lm_scores[0] < -6500) {
    chain_search(ctx, true, true, false);
    note_debug_target_stage(ctx, kx_prelight_chain_lm_stage_bit, list);
    if (!list.empty()) ctx.dictionary_chain_candidate = list.front();
  }
  return six_flag_summary(ctx, u"exactchainprefast=1");
}

namespace {

// The rows of the ranked direction check share the lookup, its list and the
// ranked extension's candidate and path, which the revalidation may replace.
struct TkxRankedDirectionFrame {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& list;
  bool applies = false;  // a full-length ranked extension not composed of characters
  TkxCandidate cand{};
  std::u16string path{};
};
using V = TkxRankedDirectionFrame;
using TkxRankedDirectionRow = TkxRoadRow<V>;

// The lookup of the ranked direction check's rows, for their stage times.
TkxCandidateBuildContext& row_context(V& f) { return f.ctx; }

bool ranked_extension_row(V& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!ranked_extension(ctx)) return false;
  f.cand = ctx.safe_fragment_candidate;
  f.path = ctx.ranked_candidate_path;
  f.applies = is_full_length_complete(ctx, f.cand) && !char_composed(ctx, f.cand);
  return false;
}
bool ranked_extension_applies(V& f) { return f.applies; }
// The extension alone, then its direction path revalidated: the alternate
// takes its place when it was.
bool revalidate_direction_row(V& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.list = {f.cand};
  if (!f.path.empty()) record_path(ctx, f.cand, f.path, f.cand.score);
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  ctx.ranked_direction_revalidated =
      revalidate_ranked_direction_path(ctx, f.cand, f.path, ctx.alternate_candidate, ctx.alternate_candidate_path);
  if (ctx.ranked_direction_revalidated) {
    f.cand = ctx.alternate_candidate;
    f.path = ctx.alternate_candidate_path;
    overwrite_first(ctx, f.cand);
    record_path(ctx, f.cand, f.path, f.cand.score);
  }
  return false;
}
// A path not revalidated but valid is searched again.
bool validate_path_row(V& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!ctx.ranked_direction_revalidated && validate_ranked_path(ctx, f.cand.text, f.path))
    chain_search(ctx, true, false, false);
  return false;
}
bool applies_under_nine(V& f) { return f.applies && f.ctx.syllable_count < 9; }
bool ranked_prefix_row(V& f) {
  prefix_merge(f.ctx);
  return false;
}
// The list stays unless its top is a full-length complete candidate not
// composed of characters.
TkxRowExit ranked_direction_exit(V& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!first_is_full_length_complete(ctx) || char_composed(ctx, f.list.front())) return std::nullopt;
  return six_flag_summary(ctx, ctx.ranked_direction_revalidated ? u"rankeddirectionfast=1" : u"rankedvalidatedfast=1");
}
void finish_ranked_direction_row(V& f, const std::u16string& summary) { finish_ranked_direction(f.ctx, summary); }

// The ranked direction check in order; its exit ends the lookup.
constexpr TkxRankedDirectionRow kx_ranked_direction_rows[] = {
    {.name = "ranked-extension", .run = ranked_extension_row},
    {.name = "ranked-revalidate", .run = revalidate_direction_row, .guard = ranked_extension_applies},
    {.name = "ranked-validate",
     .run = validate_path_row,
     .guard = ranked_extension_applies,
     .stage = u"trankedvalidate",
     .stage_from = TkxStageTick::row_kept},
    {.name = "ranked-prefix", .run = ranked_prefix_row, .guard = applies_under_nine},
    {.name = "ranked-direction",
     .guard = ranked_extension_applies,
     .exit = ranked_direction_exit,
     .finish = finish_ranked_direction_row},
};

}  // namespace

bool row_ranked_direction_check(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!is_incremental_composition_step(ctx) || !long_full_pinyin_shape(ctx) || n <= 5 || n > 40) return false;
  TkxRankedDirectionFrame frame{ctx, ctx.candidate_list()};
  TkxRoadTrace rows;
  return run_road_rows(kx_ranked_direction_rows, std::size(kx_ranked_direction_rows), rows, frame) != nullptr;
}

namespace {

// The placing of the chain search's full-length rule top, each part timed
// from its row's start: the leading prefixes (keys under 9 syllables), the
// head partials of a key under 6, the exact chain (unless a top of one
// character a syllable with a path stands), the single-character chain.
bool prelight_prefix_row(TkxCandidateBuildContext& ctx) {
  if (ctx.syllable_count < 9) prefix_merge(ctx);
  return false;
}
bool prelight_head_partials_row(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = road_list(ctx);
  if (ctx.syllable_count < 6) {
    add_head_partials(ctx);
    reorder_around_single_char_partial(ctx, list);
    add_four_syllable_pair_prefix_candidate(ctx, key_syllable_texts(ctx), list);
  }
  return false;
}
// The search's top needs the full exact chain unless it is a full-length
// complete text of 6 syllables or more with a path, not composed of
// characters.
bool prelight_top_needs_exact_chain(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const std::int32_t n = ctx.syllable_count;
  const TkxCandidate& top = ctx.prelight_top;
  const std::u16string top_path = get_candidate_segment_path(e, top, -1);
  return n < 6 || has_comment(top) || count_text_units(e, trim(top.text)) != n || top_path.empty() ||
         char_composed(ctx, top);
}
bool prelight_top_settled(TkxCandidateBuildContext& ctx) { return !prelight_top_needs_exact_chain(ctx); }
bool prelight_exact_chain_row(TkxCandidateBuildContext& ctx) {
  ensure_full_exact_chain_visible(ctx, road_list(ctx));
  return false;
}
constexpr std::u16string_view kPrelightFixedSkip = u" tplfixedskip=1";
bool prelight_single_chain_row(TkxCandidateBuildContext& ctx) {
  ensure_single_char_chain_visible(ctx, road_list(ctx));
  return false;
}

constexpr TkxRoadRow<TkxCandidateBuildContext> kx_prelight_place_rows[] = {
    {.name = "prelight-prefixes",
     .run = prelight_prefix_row,
     .stage = u"tplprefix",
     .stage_from = TkxStageTick::row_kept},
    {.name = "prelight-head-partials",
     .run = prelight_head_partials_row,
     .stage = u"tplsingle",
     .stage_from = TkxStageTick::row_kept},
    {.name = "prelight-exact-chain-start", .stage_from = TkxStageTick::row_kept},
    {.name = "prelight-exact-chain-skip", .guard = prelight_top_settled, .note = kPrelightFixedSkip},
    {.name = "prelight-exact-chain", .run = prelight_exact_chain_row, .guard = prelight_top_needs_exact_chain},
    {.name = "prelight-exact-chain-time", .stage = u"tplfixed", .stage_from = TkxStageTick::kept},
    {.name = "prelight-single-chain",
     .run = prelight_single_chain_row,
     .stage = u"tplsimple",
     .stage_from = TkxStageTick::row_kept},
};

// The chain search's full-length rule top placed (the rows above), then the
// top (or, for full pinyin plus an initial, the ranked partial phrase) first
// and the top sentence's prefix partial.
void place_prelight_top(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  ctx.prelight_top = list.front();
  TkxRoadTrace rows;
  run_road_rows(kx_prelight_place_rows, std::size(kx_prelight_place_rows), rows, ctx);
  if (first_is_full_length_complete(ctx) &&
      (trim_view(ctx.prelight_top.text).empty() ||
       static_cast<std::int64_t>(ctx.prelight_top.score) < static_cast<std::int64_t>(list.front().score) - 12000))
    ctx.prelight_top = list.front();
  if (ctx.full_pinyin_plus_initial)
    promote_ranked_partial_phrase(ctx, list, 2);
  else
    overwrite_first(ctx, ctx.prelight_top);
  ensure_top_sentence_prefix_partial(ctx);
}

}  // namespace

bool prelight_chain_key(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || !key_is_full_pinyin(ctx) || n <= 4 || n > 40) return false;
  if (is_incremental_composition_step(ctx) && n != 5 && is_long_unresolved_tail_key(ctx) &&
      !has_supported_exact_tail_word(ctx, 4))
    return false;
  return plain_shape(ctx);
}

namespace {

bool prelight_chain_search_row(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const bool incremental = is_incremental_composition_step(ctx);
  TkxCandidate seed;
  seed.comment = ctx.key_syllable_text;
  e.candidates.m_candidates = {seed};
  chain_search(ctx, false, !incremental, incremental);
  drop_chain_search_seed(e, seed.comment);
  return false;
}

std::u16string prelight_flags(TkxCandidateBuildContext& ctx) {
  return u" typofast=" + std::u16string(ctx.repaired_dangling_key ? u"1" : u"0") + u" fqexact=" +
         (ctx.full_query_exact_seed ? u"1" : u"0");
}

bool has_rule_full_length_top(TkxCandidateBuildContext& ctx, const TkxCandidateList& list) {
  return !list.empty() && list.front().source == cs_rule && is_full_length_complete(ctx, list.front());
}

// The search's rule top of the key's full length is placed.
TkxRowExit prelight_top_exit(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  TkxCandidateList& list = e.candidates.m_candidates;
  if (!has_rule_full_length_top(ctx, list)) return std::nullopt;
  place_prelight_top(ctx, list);
  e.last_lookup.m_last_lookup_fast_dp = true;
  return six_flag_summary(ctx, u"prelightfastdp=1 fastfinal=1" + prelight_flags(ctx));
}

// Without one, a weighted or segmented complete candidate of the key's
// length ends the lookup on the list as it stands; else the list is dropped
// and the cascade goes on.
TkxRowExit prelight_miss_exit(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  TkxCandidateList& list = road_list(ctx);
  if (has_weighted_complete_candidate(ctx, list, n) || has_segmented_complete_candidate(ctx, list, n))
    return six_flag_summary(ctx, u"prelightfastmiss=1" + prelight_flags(ctx));
  list.clear();
  return std::nullopt;
}

constexpr TkxRoadRow<TkxCandidateBuildContext> kx_prelight_rows[] = {
    {.name = "prelight-search",
     .run = prelight_chain_search_row,
     .stage = u"tpldp",
     .stage_from = TkxStageTick::row_kept},
    {.name = "prelight-top",
     .exit = prelight_top_exit,
     .finish = finish_direct_lite_lookup,
     .finish_stage = u"tplfinal"},
    {.name = "prelight-miss", .exit = prelight_miss_exit, .finish = finalize_candidate_list},
};

}  // namespace

bool row_prelight_chain_search(TkxCandidateBuildContext& ctx) {
  TkxRoadTrace rows;
  return run_road_rows(kx_prelight_rows, std::size(kx_prelight_rows), rows, ctx) != nullptr;
}

TkxRowExit row_safe_initial_fragment(TkxCandidateBuildContext& ctx) {
  ctx.light_chain_candidates.clear();
  ctx.light_chain_paths.clear();
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || !ctx.full_pinyin_plus_initial || n <= 3 || n > 40 ||
      !plain_shape(ctx))
    return std::nullopt;
  ctx.safe_fragment_candidate = {};
  if (!get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) return std::nullopt;
  const TkxCandidate cand = ctx.safe_fragment_candidate;
  fragment_list(ctx, cand, true);
  return six_flag_summary(ctx, u"safeinitialfast=1");
}

bool function_word_fragment_key(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  return has_provider(ctx) && ctx.multi_syllable && ctx.full_pinyin_plus_initial && n > 3 && n <= 8 && plain_shape(ctx);
}

TkxRowExit row_function_word_fragment(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.function_word_fragment_built) return std::nullopt;
  const TkxCandidate cand = ctx.function_word_fragment;
  road_state(ctx).candidates.m_candidates = {cand};
  if (n >= 7) return six_flag_summary(ctx, u"safeinitialfrag=1 lighttail=1");
  fragment_list(ctx, cand, true);
  return six_flag_summary(ctx, u"safeinitialfrag=1");
}

TkxRowExit row_ranked_tail_prefix(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || n <= 5 || n > 40 || !is_incremental_composition_step(ctx) ||
      key_is_full_pinyin(ctx) || !key_has_extendable_tail(ctx, ctx.lookup_key) || !plain_shape(ctx))
    return std::nullopt;
  if (!ranked_extension(ctx)) return std::nullopt;
  const TkxCandidate cand = ctx.safe_fragment_candidate;
  road_state(ctx).candidates.m_candidates = {cand};
  record_path(ctx, cand, ctx.ranked_candidate_path, cand.score);
  add_head_partials(ctx);
  overwrite_first(ctx, cand);
  return six_flag_summary(ctx, u"rankedtailprefixfast=1");
}

TkxRowExit row_extendable_tail_ranked(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!long_full_pinyin_shape(ctx) || n <= 6 || n > 40 || !is_incremental_composition_step(ctx) ||
      !is_long_unresolved_tail_key(ctx))
    return std::nullopt;
  if (!ranked_extension(ctx)) {
    ctx.safe_fragment_candidate = {};
    ctx.ranked_candidate_path.clear();
    if (!get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) return std::nullopt;
  }
  return extendable_tail_list(ctx, true, u"extendabletailcachefast=1");
}

TkxRowExit row_extendable_tail_stable(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!long_full_pinyin_shape(ctx) || n <= 6 || n > 40 || !is_incremental_composition_step(ctx) ||
      fuzzy_rules_active(ctx) || has_strong_exact_complete_entry(ctx))
    return std::nullopt;
  if (!current_key_has_open_tail(ctx) && !key_has_extendable_tail_cached(ctx, ctx.lookup_key, n)) return std::nullopt;
  if (has_strong_exact_suffix_word(ctx, 2) || has_strong_exact_suffix_word(ctx, 3)) return std::nullopt;
  ctx.safe_fragment_candidate = {};
  ctx.ranked_candidate_path.clear();
  if (!get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) return std::nullopt;
  return extendable_tail_list(ctx, false, u"extendabletailstablefast=1");
}

// --- The extendable-prefix and light-chain row, a sequence of its own -------------
namespace {

// What the rows of the light chain share: the lookup, the list, the key's
// facts and the chain's top with its path, which the rows refine.
struct TkxLightChainFrame {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& list;
  std::int32_t n = 0;
  bool full = false;
  bool open_tail = false;
  bool extendable = false;
  bool prefix_found = false;     // the leading prefix lookup found candidates
  bool chain_prefix = false;     // the same, after the light chain was built
  bool light_sentences = false;  // the lightweight sentences joined the list
  bool chain_built = false;      // the light chain built its candidate
  bool fixed_top_kept = false;   // the full-length top needs no fixed chains (set by a row)
  TkxCandidate cand{};
  std::u16string path{};
};
using L = TkxLightChainFrame;
using TkxLightChainRow = TkxRoadRow<L>;

void record_light_chain_paths(TkxCandidateBuildContext& ctx) {
  for (std::size_t i = 0; i < ctx.light_chain_candidates.size() && i < ctx.light_chain_paths.size(); ++i)
    record_path(ctx, ctx.light_chain_candidates[i], ctx.light_chain_paths[i], ctx.light_chain_candidates[i].score);
}

// A segmented chain better than the top becomes the alternate.
void choose_support(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidate support;
  std::u16string support_path;
  if (choose_better_segmented_chain_candidate(ctx, f.list, f.cand, f.path, support, support_path)) {
    ctx.alternate_candidate = support;
    ctx.alternate_candidate_path = support_path;
    record_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path, ctx.alternate_candidate.score);
  }
}

bool chain_built(L& f) { return f.chain_built; }

void finish_light_preserved(L& f, const std::u16string& marker) {
  try_preserved_tail_fast_path(f.ctx, six_flag_summary(f.ctx, marker), f.cand, false);
}

TkxCandidateBuildContext& row_context(L& f) { return f.ctx; }

// An alternate within 600 of the chain takes the top.
bool light_top_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (!trim_view(ctx.alternate_candidate.text).empty() &&
      static_cast<std::int64_t>(ctx.alternate_candidate.score) >= static_cast<std::int64_t>(f.cand.score) - 600) {
    f.cand = ctx.alternate_candidate;
    f.path = ctx.alternate_candidate_path;
  }
  overwrite_first(ctx, f.cand);
  return false;
}
// The exact tail completes the chain unless its top is already full length.
bool light_tail_wanted(L& f) { return f.chain_built && (f.list.empty() || !first_is_full_length_complete(f.ctx)); }
bool light_tail_row(L& f) {
  complete_chain_with_exact_tail(f.ctx, f.list);
  return false;
}
bool light_support_row(L& f) {
  rerank_full_candidates_by_segment_path(f.ctx, f.list);
  return false;
}
TkxRowExit light_extendable_tail_exit(L& f) {
  if (!is_long_unresolved_tail_key(f.ctx) || f.list.empty() || !has_comment(f.list.front())) return std::nullopt;
  return std::u16string(u"lightchainextendabletail=1");
}

// The short tail of a full-pinyin key of 4 to 8 syllables.
bool light_short_tail_wanted(L& f) { return f.chain_built && f.full && f.n > 3 && f.n <= 8; }
bool light_short_tail_row(L& f) {
  ensure_sentence_particle_tail_visible(f.ctx, f.list);
  promote_particle_ending_candidate(f.ctx, f.list);
  return false;
}
// The resolved query of a full-pinyin key over 5 syllables without a
// full-length top.
bool light_resolved_query_wanted(L& f) {
  return f.chain_built && f.full && f.n > 5 && !first_is_full_length_complete(f.ctx);
}
bool light_resolved_query_row(L& f) {
  ensure_resolved_full_query_candidate_visible(f.ctx, f.list);
  return false;
}
// The chain's other candidates in front, with their paths.
bool light_chain_others_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (ctx.light_chain_multi && ctx.light_chain_candidates.size() > 1) {
    merge_in_front(ctx, ctx.light_chain_candidates);
    record_light_chain_paths(ctx);
  }
  return false;
}
// The fixed chains of a full-pinyin key, unless its full-length top has a
// path (and, under 8 syllables, is not composed of characters).
bool light_fixed_wanted(L& f) { return f.chain_built && f.full; }
// Whether the full-length top stays (noted in f.fixed_top_kept).
bool light_fixed_top_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.fixed_top_kept = false;
  if (first_is_full_length_complete(ctx)) {
    const std::u16string top_path = get_candidate_segment_path(road_state(ctx), f.list.front(), 0);
    f.fixed_top_kept = !top_path.empty() && !(f.n < 8 && char_composed(ctx, f.list.front()));
  }
  return false;
}
bool light_fixed_top_kept(L& f) { return light_fixed_wanted(f) && f.fixed_top_kept; }
bool light_fixed_chains_wanted(L& f) { return light_fixed_wanted(f) && !f.fixed_top_kept; }
bool light_fixed_exact_chain_row(L& f) {
  ensure_full_exact_chain_visible(f.ctx, f.list);
  return false;
}
bool light_fixed_single_chain_row(L& f) {
  ensure_single_char_chain_visible(f.ctx, f.list);
  return false;
}
constexpr std::u16string_view kLightFixedSkip = u" tlfixedskip=1";
TkxRowExit light_chain_exit(L&) { return std::u16string(u"lightchain=1"); }
void finish_light_chain(L& f, const std::u16string& marker) {
  const bool top_full = first_is_full_length_complete(f.ctx);
  if (top_full) f.cand = f.list.front();
  try_preserved_tail_fast_path(f.ctx, six_flag_summary(f.ctx, marker), f.cand, f.n > 6 || !top_full);
}

// The steps, guards, exits and finishers of the light chain's rows.
// The leading prefix's candidates of the key, when it has any, lead the list;
// then the extendable prefix's passes below run on it.
bool extendable_prefix_lookup_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.working_list.clear();
  f.prefix_found =
      lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.working_list) && !ctx.working_list.empty();
  if (f.prefix_found) f.list = ctx.working_list;
  return false;
}
bool prefix_with_fuzzy_rules(L& f) { return fuzzy_rules_active(f.ctx); }
bool prefix_light_sentences_row(L& f) {
  TkxCandidateList light_sentences;
  if (build_lightweight_sentence_candidates(f.ctx, f.ctx.lookup_key, light_sentences) && !light_sentences.empty())
    merge_in_front(f.ctx, light_sentences);
  return false;
}
template <auto pass>
bool light_list_row(L& f) {
  pass(f.ctx, f.list);
  return false;
}
bool prefix_head_partials_row(L& f) {
  add_head_partials(f.ctx);
  return false;
}
bool four_syllable_key(L& f) { return f.n == 4; }
// The incremental reuse of the partials, unless a candidate spans the key.
bool prefix_partial_reuse_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxEngineState& e = road_state(ctx);
  ctx.partial_reuse_merged = false;
  bool any_full = false;
  for (const TkxCandidate& c : f.list) any_full = any_full || is_full_length_complete(ctx, c);
  TkxCandidateList reused;
  if (!any_full && build_incremental_partial_reuse(ctx, reused, false, 2) && !reused.empty()) {
    merge_in_front(ctx, reused);
    if (count_text_units(e, trim(reused.front().text)) > 1) put_first(ctx, reused.front());
    ctx.partial_reuse_merged = true;
    e.last_lookup.m_last_lookup_incremental_partial_reuse = true;
  }
  return false;
}
bool prefix_four_syllable_pair_row(L& f) {
  add_four_syllable_pair_prefix_candidate(f.ctx, key_syllable_texts(f.ctx), f.list);
  return false;
}

constexpr TkxLightChainRow kx_extendable_prefix_pass_rows[] = {
    {.name = "prefix-light-sentences", .run = prefix_light_sentences_row, .guard = prefix_with_fuzzy_rules},
    {.name = "prefix-weak-partials", .run = light_list_row<drop_weak_partial_candidates>},
    {.name = "prefix-head-partials", .run = prefix_head_partials_row},
    {.name = "prefix-partial-window", .run = light_list_row<tidy_partial_window>},
    {.name = "prefix-first-syllable-char", .run = light_list_row<place_first_syllable_char_partial>},
    {.name = "prefix-particle-ending", .run = light_list_row<promote_particle_ending_candidate>},
    {.name = "prefix-particle-tail",
     .run = light_list_row<ensure_sentence_particle_tail_visible>,
     .guard = four_syllable_key},
    {.name = "prefix-partial-reuse", .run = prefix_partial_reuse_row},
    {.name = "prefix-four-syllable-pair", .run = prefix_four_syllable_pair_row},
};
bool prefix_found(L& f) { return f.prefix_found; }
bool extendable_prefix_passes_row(L& f) {
  TkxRoadTrace rows;
  return run_road_rows(kx_extendable_prefix_pass_rows, std::size(kx_extendable_prefix_pass_rows), rows, f) != nullptr;
}
constexpr TkxLightChainRow kx_extendable_prefix_rows[] = {
    {.name = "prefix-lookup", .run = extendable_prefix_lookup_row},
    {.name = "prefix-passes", .run = extendable_prefix_passes_row, .guard = prefix_found},
};
bool extendable_prefix_row(L& f) {
  TkxRoadTrace rows;
  return run_road_rows(kx_extendable_prefix_rows, std::size(kx_extendable_prefix_rows), rows, f) != nullptr;
}
bool extendable_prefix_guard(L& f) {
  return f.full && f.n > 3 && f.n <= 8 && (f.open_tail || f.extendable) &&
         (f.extendable || (!has_strong_exact_suffix_word(f.ctx, 2) && !has_strong_exact_suffix_word(f.ctx, 3)));
}
TkxRowExit extendable_prefix_exit(L& f) {
  if (!f.prefix_found) return std::nullopt;
  road_state(f.ctx).last_lookup.note_route_marker(TkxRouteMarker::extendable_tail_prefix);
  return std::u16string(f.ctx.partial_reuse_merged ? u"extendabletailprefixfast=1 incrementalpartialreuse=1"
                                                   : u"extendabletailprefixfast=1");
}
void extendable_prefix_finish(L& f, const std::u16string& marker) {
  try_prefix_partial_fast_path(f.ctx, six_flag_summary(f.ctx, marker), false, false, true);
}
bool light_chain_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.light_chain_multi = false;
  ctx.safe_fragment_candidate = {};
  ctx.ranked_candidate_path.clear();
  f.chain_built = build_light_chain_candidate(ctx, ctx.safe_fragment_candidate, ctx.ranked_candidate_path);
  if (!f.chain_built) f.list.clear();
  return false;
}
// The chain's candidate (or its several) on top, with their paths.
bool light_chain_top_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.cand = ctx.safe_fragment_candidate;
  f.path = ctx.ranked_candidate_path;
  if (ctx.light_chain_multi && !ctx.light_chain_candidates.empty()) {
    f.list = ctx.light_chain_candidates;
    f.cand = ctx.light_chain_candidates.front();
    f.path = ctx.light_chain_paths.empty() ? std::u16string() : ctx.light_chain_paths.front();
    record_light_chain_paths(ctx);
  } else {
    f.list = {f.cand};
    record_path(ctx, f.cand, f.path, f.cand.score);
  }
  return false;
}
// The leading prefix after the chain: its candidates, the head partials, the
// head-tail chain and the support, each timed; then the head partials again.
bool light_prefix_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.alternate_candidate = {};
  ctx.alternate_candidate_path.clear();
  ctx.scratch_list.clear();
  f.chain_prefix =
      lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, ctx.scratch_list) && !ctx.scratch_list.empty();
  return false;
}
bool chain_prefix_found(L& f) { return f.chain_built && f.chain_prefix; }
bool light_prefix_post_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  drop_weak_partial_candidates(ctx, ctx.scratch_list);
  merge_into_candidates(ctx, ctx.scratch_list);
  add_head_partials(ctx);
  return false;
}
bool light_head_tail_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  if (build_head_tail_chain_candidate(ctx, f.list, f.cand, ctx.alternate_candidate, ctx.alternate_candidate_path))
    record_path(ctx, ctx.alternate_candidate, ctx.alternate_candidate_path, ctx.alternate_candidate.score);
  return false;
}
bool light_support_first_row(L& f) {
  choose_support(f);
  return false;
}
bool light_head_partials_row(L& f) {
  add_head_partials(f.ctx);
  return false;
}
// The lightweight sentences of a full-pinyin key of 7 to 18 syllables in
// front; the alternate, when there is one, becomes the chain's top.
bool light_sentences_row(L& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.light_sentences = false;
  if (ctx.full_pinyin_plus_initial || !f.full || f.n <= 6 || f.n > 18 || is_long_unresolved_tail_key(ctx)) return false;
  TkxCandidateList light_sentences;
  if (!build_lightweight_sentence_candidates(ctx, ctx.lookup_key, light_sentences) || light_sentences.empty())
    return false;
  merge_in_front(ctx, light_sentences);
  if (!ctx.alternate_candidate.text.empty()) {
    f.cand = ctx.alternate_candidate;
    f.path = ctx.alternate_candidate_path;
  }
  f.light_sentences = true;
  return false;
}
bool light_sentences_merged(L& f) { return f.chain_built && f.light_sentences; }

constexpr TkxLightChainRow kx_light_chain_rows[] = {
    // The extendable tail's prefix partials.
    {.name = "extendable-prefix",
     .run = extendable_prefix_row,
     .guard = extendable_prefix_guard,
     .exit = extendable_prefix_exit,
     .finish = extendable_prefix_finish},
    // The light chain: its candidate (or its several) on top.
    {.name = "light-chain", .run = light_chain_row},
    {.name = "light-chain-time", .guard = chain_built, .stage = u"tlchain", .stage_from = TkxStageTick::lookup},
    {.name = "light-chain-top", .run = light_chain_top_row, .guard = chain_built},
    // The leading prefix, the head-tail chain and the support.
    {.name = "light-prefix",
     .run = light_prefix_row,
     .guard = chain_built,
     .stage = u"tlprefix",
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-prefix-post",
     .run = light_prefix_post_row,
     .guard = chain_prefix_found,
     .stage = u"tlprefixpost",
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-head-tail",
     .run = light_head_tail_row,
     .guard = chain_prefix_found,
     .stage = u"tlheadtail",
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-support-first",
     .run = light_support_first_row,
     .guard = chain_prefix_found,
     .stage = u"tlsupport1",
     .stage_from = TkxStageTick::row_kept},
    // The leading prefix's stage once more, since the support's start.
    {.name = "light-prefix-time", .guard = chain_prefix_found, .stage = u"tlprefix", .stage_from = TkxStageTick::kept},
    {.name = "light-fast-single",
     .run = light_head_partials_row,
     .guard = chain_built,
     .stage = u"tlfastsingle",
     .stage_from = TkxStageTick::row_kept},
    // The lightweight sentences of keys of 7 to 18 syllables.
    {.name = "light-sentences", .run = light_sentences_row, .guard = chain_built, .stage_from = TkxStageTick::row_kept},
    {.name = "light-sentences-support",
     .run = light_support_first_row,
     .guard = light_sentences_merged,
     .stage = u"tllightpost",
     .stage_from = TkxStageTick::row_kept},
    // The sentences' stage, since the support's start when it ran.
    {.name = "light-sentences-time", .guard = chain_built, .stage = u"tllight", .stage_from = TkxStageTick::kept},
    // An alternate within 600 of the chain takes the top; the tail and the
    // segment-path order.
    {.name = "light-top", .run = light_top_row, .guard = chain_built},
    {.name = "light-tail",
     .run = light_tail_row,
     .guard = light_tail_wanted,
     .stage = u"tltail",
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-support",
     .run = light_support_row,
     .guard = chain_built,
     .exit = light_extendable_tail_exit,
     .finish = finish_light_preserved,
     .stage = u"tlsupport2",
     .stage_from = TkxStageTick::row_kept},
    // The short tail, the resolved query, the chain's other candidates and
    // the fixed chains; the preserved-tail finish.
    {.name = "light-short-tail",
     .run = light_short_tail_row,
     .guard = light_short_tail_wanted,
     .stage = u"tlshorttail",
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-resolved-query",
     .run = light_resolved_query_row,
     .guard = light_resolved_query_wanted,
     .stage = u"tlvrs",
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-chain-others", .run = light_chain_others_row, .guard = chain_built},
    {.name = "light-fixed",
     .run = light_fixed_top_row,
     .guard = light_fixed_wanted,
     .stage_from = TkxStageTick::row_kept},
    {.name = "light-fixed-skip", .guard = light_fixed_top_kept, .note = kLightFixedSkip},
    {.name = "light-fixed-exact-chain", .run = light_fixed_exact_chain_row, .guard = light_fixed_chains_wanted},
    {.name = "light-fixed-single-chain", .run = light_fixed_single_chain_row, .guard = light_fixed_chains_wanted},
    {.name = "light-fixed-time", .guard = light_fixed_wanted, .stage = u"tlfixed", .stage_from = TkxStageTick::kept},
    {.name = "light-close", .guard = chain_built, .exit = light_chain_exit, .finish = finish_light_chain},
};
static_assert(std::ranges::none_of(kx_light_chain_rows, [](const TkxLightChainRow& r) { return r.exit && !r.finish; }),
              "every exit row of the light chain names its finisher");

}  // namespace

bool row_extendable_prefix_and_light_chain(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || n <= 2 || n > 40 || !is_incremental_composition_step(ctx))
    return false;
  const bool full = key_is_full_pinyin(ctx);
  if (!full && !key_has_extendable_tail(ctx, ctx.lookup_key)) return false;
  if (has_strong_exact_complete_entry(ctx) || !plain_shape(ctx)) return false;
  TkxLightChainFrame frame{ctx, road_state(ctx).candidates.m_candidates};
  frame.n = n;
  frame.full = full;
  frame.open_tail = current_key_has_open_tail(ctx);
  frame.extendable = key_has_extendable_tail_cached(ctx, ctx.lookup_key, n);
  TkxRoadTrace rows;
  return run_road_rows(kx_light_chain_rows, std::size(kx_light_chain_rows), rows, frame) != nullptr;
}

TkxRowExit row_stable_prefix_early(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!long_full_pinyin_shape(ctx) || n <= 3 || n > 8 || fuzzy_rules_active(ctx) ||
      has_strong_exact_complete_entry(ctx))
    return std::nullopt;
  if (!current_key_has_open_tail(ctx) && !key_has_extendable_tail_cached(ctx, ctx.lookup_key, n)) return std::nullopt;
  ctx.safe_fragment_candidate = {};
  if (!get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate)) return std::nullopt;
  TkxCandidate cand = ctx.safe_fragment_candidate;
  fragment_list(ctx, cand, true);
  promote_particle_ending_candidate(ctx, road_state(ctx).candidates.m_candidates);
  return six_flag_summary(ctx, u"stableprefixearly=1");
}

bool function_word_fragment_prefix_key(TkxCandidateBuildContext& ctx) {
  return has_provider(ctx) && ctx.multi_syllable && ctx.syllable_count <= 6 && plain_shape(ctx);
}

TkxRowExit row_function_word_fragment_prefix(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!ctx.function_word_fragment_built) return std::nullopt;
  const TkxCandidate fragment = ctx.function_word_fragment;
  TkxCandidateList& list = e.candidates.m_candidates;
  fragment_list(ctx, fragment, false);
  promote_particle_ending_candidate(ctx, list);
  if (key_is_full_pinyin(ctx) && n > 4) {
    apply_particle_and_measure_word_tails(ctx, list);
    promote_sentence_final_particle_sentence(ctx, list);
    if (n > 5) chain_search(ctx, false, true, false);
    promote_oracle_sentence(ctx, list);
    run_visible_promotions(ctx, list);
    if (!first_is_full_length_complete(ctx)) return six_flag_summary(ctx, u"fragmentprefix=1 fast=1");
    // A complete full-length top is not finished here: it joins the seed of
    // the main road unless the final check below ends the lookup.
    if (e.settings.m_config.debug_mode) e.last_lookup.m_last_full_path_debug_info += u" ffrag=[defer-complete]";
    ctx.working_list = merge_candidate_lists(e, ctx.working_list, list, 0);
    ctx.seeded = !ctx.working_list.empty();
    ctx.seed_from_lookup = false;
  }
  if (!list.empty() && has_comment(list.front())) return six_flag_summary(ctx, u"fragmentprefix=1 fast=1");
  return std::nullopt;
}

TkxRowExit row_head_partial(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || !plain_shape(ctx) || has_exact_complete_entry(ctx) || n > 6 ||
      key_is_full_pinyin(ctx))
    return std::nullopt;
  TkxCandidate head_partial;
  bool safe_found = false;
  if (n > 2) {
    ctx.safe_fragment_candidate = {};
    safe_found = get_safe_initial_fragment_candidate(ctx, ctx.safe_fragment_candidate);
    if (!safe_found) return std::nullopt;
  } else {
    head_partial = {};
    if (!build_two_syllable_head_partial(ctx, head_partial)) return std::nullopt;
  }
  if (!has_comment(head_partial) || trim_view(head_partial.text).empty()) {
    head_partial = {};
    build_two_syllable_head_partial(ctx, head_partial);
  }
  TkxCandidateList& list = e.candidates.m_candidates;
  list.clear();
  if (safe_found) list.push_back(ctx.safe_fragment_candidate);
  if (!trim_view(head_partial.text).empty() && has_comment(head_partial)) list.push_back(head_partial);
  ctx.scratch_list.clear();
  if (build_all_but_last_syllable_partials(ctx, ctx.lookup_key, ctx.scratch_list) && !ctx.scratch_list.empty())
    merge_into_candidates(ctx, ctx.scratch_list);
  prefix_merge(ctx);
  add_head_partials(ctx);
  overwrite_first(ctx, safe_found ? ctx.safe_fragment_candidate : head_partial);
  if (!partial_top_fast_path_declines(ctx)) return six_flag_summary(ctx, u"headpartialfast=1");
  ctx.working_list = merge_candidate_lists(e, ctx.working_list, list, 0);
  ctx.seeded = !ctx.working_list.empty();
  ctx.seed_from_lookup = false;
  return std::nullopt;
}

namespace {

// Rows 14 and 16: the ranked candidate on top of the head partials.
TkxRowExit ranked_prefix_list(TkxCandidateBuildContext& ctx, std::u16string_view marker) {
  const TkxCandidate cand = ctx.safe_fragment_candidate;
  road_state(ctx).candidates.m_candidates = {cand};
  record_path(ctx, cand, ctx.ranked_candidate_path, cand.score);
  add_head_partials(ctx);
  overwrite_first(ctx, cand);
  if (ctx.syllable_count > 6) {
    cap_candidates_per_kind_after_light_sort(ctx, road_state(ctx).candidates.m_candidates);
    overwrite_first(ctx, cand);
  }
  return six_flag_summary(ctx, marker);
}

}  // namespace

TkxRowExit row_ranked_prefix_early(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!long_full_pinyin_shape(ctx) || n <= 4 || n > 8) return std::nullopt;
  if (!ranked_extension(ctx) || validate_ranked_path(ctx, ctx.safe_fragment_candidate.text, ctx.ranked_candidate_path))
    return std::nullopt;
  return ranked_prefix_list(ctx, u"rankedprefixearly=1");
}

// --- The dictionary chain row, a sequence of its own ---------------------------
namespace {

// What the rows of the dictionary chain share: the lookup, the list, the
// key's facts and the chain with what the rows found out about it.
struct TkxDictionaryChainFrame {
  TkxCandidateBuildContext& ctx;
  TkxCandidateList& list;
  std::int32_t n = 0;
  bool full = false;     // the key is full pinyin
  bool extends = false;  // its last syllable extends in place
  bool built = false;    // the chain was built (set by a row)
  bool placed = false;   // the chain was built and placed on top (set by a row)
  bool answer = false;   // what a row's pass answered, for its exit
  TkxCandidate chain{};  // the chain as built
};
using D = TkxDictionaryChainFrame;
using TkxDictionaryChainRow = TkxRoadRow<D>;

bool chain_placed(D& f) { return f.placed; }

// The lookup of the dictionary chain's rows, for their stage times.
TkxCandidateBuildContext& row_context(D& f) { return f.ctx; }

// The chain is a complete sentence of the key's length over several words.
bool chain_is_sentence(D& f) {
  return f.placed && is_full_length_complete(f.ctx, f.chain) && count_path_segments(f.ctx.dictionary_chain_path) > 1;
}

void finish_chain_preserved_top(D& f, const std::u16string& marker) {
  const TkxCandidate top = f.list.front();
  try_preserved_tail_fast_path(f.ctx, six_flag_summary(f.ctx, marker), top, false);
}

// The steps, guards, exits and finishers of the dictionary chain's rows.
bool chain_build_row(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.dictionary_chain_candidate = {};
  ctx.dictionary_chain_path.clear();
  f.built = build_dictionary_chain_candidate(ctx, ctx.dictionary_chain_candidate, ctx.dictionary_chain_path);
  return false;
}
bool chain_built(D& f) { return f.built; }
// The chain alone with the leading prefixes and characters.
bool chain_seed_row(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  f.chain = ctx.dictionary_chain_candidate;
  f.list = {f.chain};
  prefix_merge(ctx);
  add_leading_single_char_partials(ctx, f.list);
  tidy_partial_window(ctx, f.list);
  return false;
}
bool chain_built_long(D& f) { return f.built && f.n >= 7; }
bool chain_built_short(D& f) { return f.built && f.n < 7; }
// The main road places the chain later.
bool chain_pending_row(D& f) {
  f.ctx.dictionary_chain_pending = true;
  return false;
}
// The chain on top with its path, then its tails; the key's shape for the
// rows after it.
bool chain_place_row(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  const TkxCandidate& chain = f.chain;
  f.placed = true;
  overwrite_first(ctx, chain);
  record_path(ctx, chain, ctx.dictionary_chain_path, chain.dict_weight);
  return false;
}
// A particle-ending key whose chain is no strong full-length entry.
bool chain_particle_tail_wanted(D& f) {
  const TkxCandidate& chain = f.chain;
  return f.placed && key_ends_with_particle_syllable(f.ctx.lookup_key) &&
         !(is_full_length_complete(f.ctx, chain) && chain.has_dict_weight && chain.dict_weight >= 50000);
}
template <auto pass>
bool chain_list_row(D& f) {
  pass(f.ctx, f.list);
  return false;
}
bool chain_shape_row(D& f) {
  f.full = key_is_full_pinyin(f.ctx);
  f.extends = last_syllable_extends_in_place(f.ctx, f.ctx.lookup_key);
  return false;
}
bool chain_all_but_last_partials_row(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.scratch_list.clear();
  if (build_all_but_last_syllable_partials(ctx, ctx.lookup_key, ctx.scratch_list) && !ctx.scratch_list.empty())
    merge_into_candidates(ctx, ctx.scratch_list);
  return false;
}
bool chain_head_split_partials_row(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  ctx.scratch_list.clear();
  if (build_head_split_partials(ctx, ctx.lookup_key, ctx.scratch_list) && !ctx.scratch_list.empty())
    merge_into_candidates(ctx, ctx.scratch_list);
  return false;
}
bool chain_prefix_placement_row(D& f) {
  prefix_placement(f.ctx);
  return false;
}
// A covering partial the ranking puts on top.
bool chain_ranked_partial_row(D& f) {
  TkxCandidateList& list = f.list;
  f.answer = promote_ranked_partial_unless_weak_complete(f.ctx, list, std::max(f.n - 2, 2)) && !list.empty() &&
             is_covering_partial_candidate(f.ctx, list.front());
  return false;
}
bool chain_prefix_partials_guard(D& f) { return f.placed && f.full && f.n > 2 && f.extends; }
TkxRowExit chain_prefix_partials_exit(D& f) { return exit_when(f.answer, u"exactchainprefixfast=1"); }
void chain_prefix_partials_finish(D& f, const std::u16string& marker) {
  try_prefix_partial_fast_path(f.ctx, six_flag_summary(f.ctx, marker), false, true, true);
}
bool chain_sentence_row(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  put_first(ctx, f.chain);
  apply_self_drop_filter(ctx);
  if (f.full && f.n > 2) {
    promote_incomplete_tail_completion(ctx, f.list);
    promote_long_key_structure_leader(ctx, f.list);
  }
  return false;
}
TkxRowExit chain_sentence_exit(D& f) {
  TkxCandidateBuildContext& ctx = f.ctx;
  TkxCandidateList& list = f.list;
  if (!f.extends || list.size() <= 1 ||
      road_state(ctx).dictionary.m_dictionary->is_base_entry(ctx.lookup_key, f.chain.text) ||
      !is_near_full_partial(ctx, list[1]))
    return std::nullopt;
  list.front() = list[1];
  cap_candidates_per_kind(ctx, list);
  return std::u16string(u"exactchainprefixprefer=1");
}
TkxRowExit chain_partial_exit(D& f) {
  return exit_when(f.extends && !f.list.empty() && is_near_full_partial(f.ctx, f.list.front()), u"exactchainpartial=1");
}
bool chain_partial_trim_row(D& f) {
  if (!f.list.empty() && !has_comment(f.list.front())) put_first(f.ctx, f.chain);
  cap_candidates_per_kind(f.ctx, f.list);
  return false;
}
TkxRowExit chain_partial_trim_exit(D& f) {
  return exit_when(!f.list.empty() && is_near_full_partial(f.ctx, f.list.front()), u"exactchainpartialtrim=1");
}
bool chain_fast_row(D& f) {
  put_first(f.ctx, f.chain);
  return false;
}
TkxRowExit chain_fast_exit(D&) { return exit_when(true, u"exactchainfast=1"); }
void chain_fast_finish(D& f, const std::u16string& marker) {
  try_preserved_tail_fast_path(f.ctx, six_flag_summary(f.ctx, marker), f.chain, false);
}
TkxRowExit chain_final_exit(D&) { return exit_when(true, u"exactchain=1"); }
void chain_final_finish(D& f, const std::u16string& marker) {
  finalize_candidate_list(f.ctx, six_flag_summary(f.ctx, marker));
}

constexpr TkxDictionaryChainRow kx_dictionary_chain_rows[] = {
    // The chain on top of the leading prefixes and characters; a key of
    // seven or more syllables leaves it for the main road to place.
    {.name = "chain-build", .run = chain_build_row, .stage = u"tdchain", .stage_from = TkxStageTick::row_kept},
    {.name = "chain-seed", .run = chain_seed_row, .guard = chain_built},
    {.name = "chain-pending",
     .run = chain_pending_row,
     .guard = chain_built_long,
     .stage = u"tdchain",
     .stage_from = TkxStageTick::kept},
    {.name = "chain-place", .run = chain_place_row, .guard = chain_built_short},
    {.name = "chain-particle-tail",
     .run = chain_list_row<ensure_sentence_particle_tail_visible>,
     .guard = chain_particle_tail_wanted},
    {.name = "chain-tails", .run = chain_list_row<apply_particle_and_measure_word_tails>, .guard = chain_placed},
    {.name = "chain-final-particle-sentence",
     .run = chain_list_row<promote_sentence_final_particle_sentence>,
     .guard = chain_placed},
    {.name = "chain-shape", .run = chain_shape_row, .guard = chain_placed},
    // A key whose last syllable can still grow: the head partials, and a
    // covering partial the ranking puts on top ends the lookup.
    {.name = "chain-all-but-last-partials",
     .run = chain_all_but_last_partials_row,
     .guard = chain_prefix_partials_guard},
    {.name = "chain-head-split-partials", .run = chain_head_split_partials_row, .guard = chain_prefix_partials_guard},
    {.name = "chain-prefix-sort",
     .run = chain_list_row<sort_candidates_lightweight>,
     .guard = chain_prefix_partials_guard},
    {.name = "chain-prefix-placement", .run = chain_prefix_placement_row, .guard = chain_prefix_partials_guard},
    {.name = "chain-leading-prefixes",
     .run = chain_list_row<complete_leading_prefix_candidates>,
     .guard = chain_prefix_partials_guard},
    {.name = "chain-structure-leader",
     .run = chain_list_row<promote_long_key_structure_leader>,
     .guard = chain_prefix_partials_guard},
    {.name = "chain-prefix-partials",
     .run = chain_ranked_partial_row,
     .guard = chain_prefix_partials_guard,
     .exit = chain_prefix_partials_exit,
     .finish = chain_prefix_partials_finish},
    // A sentence chain leads; a partial of all but about one syllable may
    // take its place while the last syllable can still grow.
    {.name = "chain-sentence",
     .run = chain_sentence_row,
     .guard = chain_is_sentence,
     .exit = chain_sentence_exit,
     .finish = finish_chain_preserved_top},
    {.name = "chain-partial",
     .guard = chain_is_sentence,
     .exit = chain_partial_exit,
     .finish = finish_chain_preserved_top},
    {.name = "chain-partial-trim",
     .run = chain_partial_trim_row,
     .guard = chain_is_sentence,
     .exit = chain_partial_trim_exit,
     .finish = finish_chain_preserved_top},
    {.name = "chain-fast",
     .run = chain_fast_row,
     .guard = chain_is_sentence,
     .exit = chain_fast_exit,
     .finish = chain_fast_finish},
    // Any other placed chain ends in the final pipeline.
    {.name = "chain-final", .guard = chain_placed, .exit = chain_final_exit, .finish = chain_final_finish},
};
static_assert(std::ranges::none_of(kx_dictionary_chain_rows,
                                   [](const TkxDictionaryChainRow& r) { return r.exit && !r.finish; }),
              "every exit row of the dictionary chain names its finisher");

}  // namespace

bool row_dictionary_chain(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!has_provider(ctx) || !ctx.multi_syllable || !plain_shape(ctx) || n >= 20 || is_long_unresolved_tail_key(ctx))
    return false;
  TkxDictionaryChainFrame frame{ctx, road_state(ctx).candidates.m_candidates};
  frame.n = n;
  TkxRoadTrace rows;
  return run_road_rows(kx_dictionary_chain_rows, std::size(kx_dictionary_chain_rows), rows, frame) != nullptr;
}

TkxRowExit row_ranked_prefix(TkxCandidateBuildContext& ctx) {
  const std::int32_t n = ctx.syllable_count;
  if (!is_incremental_composition_step(ctx) || !long_full_pinyin_shape(ctx) || n > 8) return std::nullopt;
  if (!ranked_extension(ctx)) return std::nullopt;
  return ranked_prefix_list(ctx, u"rankedprefixfast=1");
}

}  // namespace kx
