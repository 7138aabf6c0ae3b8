/*
 * Clears the per-lookup parts of the engine state in place and returns, by value, the few results
 * the following lookup may build on. Each carried value is copied out before its source is cleared
 * or the flag guarding it is rewritten, so the copies and the clears cannot be reordered freely.
 * Settings are only read.
 */
#include "engine/core/kx_engine_lookup_reset.h"

#include "engine/core/kx_engine_state.h"

namespace kx {

TkxLookupCarryOver reset_state_for_lookup(TkxEngineState& e) {
  TkxLookupCarryOver carried;
  e.lookup_caches.m_lookup_context_query_bonus_cache.clear();
  e.lookup_caches.m_lookup_context_query_latest_bonus_cache.clear();

  e.short_query.m_short_two_single_pair_query.clear();
  e.short_query.m_short_two_single_pair_texts.clear();
  carried.previous_short_three_exact_pair_query = e.short_query.m_short_three_exact_pair_query;
  carried.previous_short_three_exact_pair_texts = e.short_query.m_short_three_exact_pair_texts;
  // Tested before the flag is lowered below. With an invalid cache the carried list stays empty,
  // so a stale page is not passed on.
  if (e.visible.m_visible_candidates_cache_valid)
    carried.previous_visible_candidates = e.visible.m_visible_candidates_cache;
  e.short_query.m_short_three_exact_pair_query.clear();
  e.short_query.m_short_three_exact_pair_texts.clear();
  e.short_query.m_short_three_char_pair_path.clear();
  e.short_query.m_short_three_char_pair_evidence = 0;
  e.short_query.m_short_exact_lexicon_completion_query.clear();
  e.short_query.m_short_exact_lexicon_completion_texts.clear();
  e.short_query.m_short_exact_lexicon_completion_candidates.clear();

  // The flag still describes the previous lookup here. When it is false, both the carried key and
  // the carried candidates stay empty.
  if (e.last_lookup.m_last_candidates_incrementally_reusable) {
    carried.previous_lookup_key = e.last_lookup.m_last_lookup_key;
    carried.previous_candidates = e.candidates.m_candidates;
  }

  // Raised only after the test above; raising it earlier would make every previous list look
  // extendable.
  e.last_lookup.m_last_candidates_incrementally_reusable = true;
  e.visible.m_visible_candidates_cache_valid = false;
  e.visible.m_long_visible_candidate_pool_cache_valid = false;
  e.candidates.m_candidates.clear();
  // A page that never handed its list back (it threw where it was refused)
  // ends with its lookup.
  e.candidates.m_page_list.clear();
  e.candidates.m_page_open = false;
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  e.paging.m_candidate_navigation_started = false;
  e.paging.m_candidate_paging_expanded = false;

  e.last_lookup.clear_summary();
  e.last_lookup.m_last_lookup_debug_routes = e.settings.m_config.debug_mode;
  e.long_search.m_runtime_chain_text.clear();
  e.long_search.m_runtime_common_pattern_text.clear();
  e.long_search.m_runtime_redup_text.clear();
  e.long_search.m_runtime_long_chain_candidates.clear();
  e.long_search.m_runtime_long_complete_pool_candidates.clear();
  e.long_search.m_runtime_long_retained_exact_edges.clear();

  e.segment_paths.clear();
  e.pending_commit.clear_path();
  e.lookup_caches.clear();
  return carried;
}

}  // namespace kx
