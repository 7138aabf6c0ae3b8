// The short-evidence contract, the pair evidence it relies on, and the
// literal user words. Fast paths may end a short lookup without ever looking
// at the dictionary's pair evidence; the contract runs after every path so a
// pair the evidence supports is never missing from the list.
#include "engine/roads/kx_roads_after_cascade.h"
#include "engine/roads/kx_roads_state.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/sources/kx_sources_four_syllable.h"
#include "engine/sources/kx_sources_short_pairs.h"

namespace kx {
namespace {

bool pair_path_evidence(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxPairPathEvidenceList& out) {
  out.clear();
  const std::uint64_t begin = lookup_tick();
  const bool ok = road_state(ctx).dictionary.m_dictionary->get_exact_pair_path_evidence(key, out);
  ctx.provider_ms += lookup_tick() - begin;
  return ok && !out.empty();
}

std::ptrdiff_t find_complete_text(const TkxCandidateList& list, const std::u16string& text) {
  const std::u16string t = trim(text);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (trim(list[i].comment).empty() && same_text_ascii_ci(trim(list[i].text), t))
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// After the list changed order, each candidate gets back the path it had
// (by text and comment); a candidate new to the list takes its remembered path.
void realign_segment_paths(TkxEngineState& e, const TkxCandidateList& before, const TkxStringArray& before_paths) {
  TkxStringMap<std::u16string> old_paths;
  for (std::size_t i = 0; i < before.size() && i < before_paths.size(); ++i)
    old_paths.emplace(candidate_merge_key(before[i]), before_paths[i]);
  TkxStringArray paths;
  paths.reserve(e.candidates.m_candidates.size());
  for (const TkxCandidate& c : e.candidates.m_candidates) {
    auto it = old_paths.find(candidate_merge_key(c));
    paths.push_back(it != old_paths.end() ? it->second : get_candidate_segment_path(e, c, -1));
  }
  e.segment_paths.m_candidate_segment_paths = std::move(paths);
}

}  // namespace

namespace {

// A forced top that is a partial from the dictionary must not hide the
// pairs; complete candidates and user words stay forced. Answers whether the
// top was unlocked.
bool unlock_forced_partial_top(TkxEngineState& e) {
  TkxVisibleCacheState& v = e.visible;
  if (!v.m_has_forced_visible_top_candidate ||
      !same_text_ascii_ci(v.m_forced_visible_top_composition_text, e.composition.m_composition_text) ||
      !same_text_ascii_ci(v.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key) ||
      trim(v.m_forced_visible_top_candidate.comment).empty() || v.m_forced_visible_top_candidate.source == cs_user)
    return false;
  v.m_has_forced_visible_top_candidate = false;
  v.m_forced_visible_top_from_incremental_lm_prefix = false;
  return true;
}

}  // namespace

void apply_short_evidence_contract(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!e.dictionary.m_dictionary || e.composition.m_composition_text.empty() || n < 2 || n > 4 || ctx.has_apostrophe ||
      !is_full_pinyin_key(e, ctx.lookup_key))
    return;

  TkxCandidateList evidence;
  bool fresh = false;
  if (n == 2) {
    fresh = !ctx.memos.short_pair_evidence.two_syllable_pairs_collected;
    collect_two_syllable_single_pairs(ctx);
    evidence = ctx.memos.short_pair_evidence.two_syllable_pair_candidates;
  } else if (n == 3) {
    fresh = !ctx.memos.short_pair_evidence.three_syllable_pairs_collected;
    collect_three_syllable_char_pairs(ctx);
    evidence = ctx.memos.short_pair_evidence.three_syllable_pair_candidates;
  } else {
    TkxPairPathEvidenceList entries;
    if (!pair_path_evidence(ctx, ctx.lookup_key, entries)) return;
    TkxCandidateList exact;
    if (lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact)) return;
    fresh = !ctx.memos.short_pair_evidence.two_plus_two_pair_built;
    promote_two_plus_two_pair_candidate(ctx, split_query_syllables(e, ctx.lookup_key, false), evidence);
  }
  if (evidence.empty()) return;

  std::int32_t missing = 0;
  for (const TkxCandidate& c : evidence)
    if (find_complete_text(e.candidates.m_candidates, c.text) < 0) ++missing;

  if (fresh || missing > 0) {
    const TkxCandidateList before = e.candidates.m_candidates;
    const TkxStringArray before_paths = e.segment_paths.m_candidate_segment_paths;
    if (n == 2)
      ensure_two_syllable_single_pairs_visible(ctx, e.candidates.m_candidates);
    else if (n == 3)
      ensure_three_syllable_pairs_visible(ctx, e.candidates.m_candidates);
    else
      e.candidates.m_candidates = merge_candidate_lists(e, evidence, e.candidates.m_candidates, 0);
    realign_segment_paths(e, before, before_paths);
  }
  e.last_lookup.m_last_lookup_prefix_partial_fast = false;
  e.last_lookup.m_last_lookup_short312_head_fast = false;

  const bool unlock = unlock_forced_partial_top(e);
  if (fresh || missing > 0 || unlock) e.visible.m_visible_candidates_cache_valid = false;

  if (e.settings.m_config.debug_mode)
    e.last_lookup.m_last_lookup_debug_extra += u" short-evidence-contract=[units=" + int_to_text(n) + u" admitted=" +
                                   int_to_text(static_cast<std::int64_t>(evidence.size())) + u" recovered=" +
                                   int_to_text(missing) + u" new=" + int_to_text(fresh ? 1 : 0) + u" unlock=" +
                                   int_to_text(unlock ? 1 : 0) + u"]";
}

void merge_literal_user_words(TkxCandidateBuildContext& ctx) {
  TkxEngineState& e = road_state(ctx);
  if (ctx.literal_user_words.empty()) return;
  e.candidates.m_candidates = merge_candidate_lists(e, ctx.literal_user_words, e.candidates.m_candidates, 0);
  const std::int32_t limit = candidate_lookup_limit(e);
  if (limit > 0 && e.candidates.m_candidates.size() > static_cast<std::size_t>(limit))
    e.candidates.m_candidates.resize(static_cast<std::size_t>(limit));
  e.last_lookup.m_last_lookup_literal_user_fast = true;
  e.segment_paths.m_candidate_segment_paths.clear();
  filter_penalized_candidates(e);
  e.visible.clear_page();
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  e.last_lookup.m_last_candidates_incrementally_reusable = false;
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_lookup_debug_extra = trim(e.last_lookup.m_last_lookup_debug_extra + u" literaluser=1");
}

}  // namespace kx
