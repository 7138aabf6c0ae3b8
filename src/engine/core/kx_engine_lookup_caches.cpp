// Per-lookup caches and the evidence helpers over them.
#include "engine/core/kx_engine_ops.h"

namespace kx {

void clear_lookup_caches(TkxEngineState& e) {
  e.m_lookup_session_bonus_cache.clear();
  e.m_lookup_query_bonus_cache.clear();
  e.m_lookup_query_latest_text_cache.clear();
  e.m_lookup_query_path_bonus_cache.clear();
  e.m_lookup_context_query_bonus_cache.clear();
  e.m_lookup_context_query_latest_bonus_cache.clear();
  e.m_lookup_phrase_context_bonus_cache.clear();
  e.m_lookup_text_context_bonus_cache.clear();
  e.m_lookup_context_bonus_cache.clear();
  e.m_lookup_segment_path_context_bonus_cache.clear();
  e.m_lookup_segment_path_preference_cache.clear();
  e.m_lookup_candidate_path_confidence_cache.clear();
  e.m_lookup_single_char_match_cache.clear();
  e.m_lookup_inferred_segment_path_cache.clear();
  e.m_lookup_char_lm_full_score_cache.clear();
  e.m_lookup_char_lm_suffix_score_cache.clear();
  e.m_lookup_char_lm_context_score_cache.clear();
  e.m_lookup_char_lm_span_score_cache.clear();
  e.m_lookup_char_lm_reverse_score_cache.clear();
  e.m_lookup_long_path_structure_cache.clear();
  e.m_lookup_exact_lexical_feature_cache.clear();
  e.m_lookup_display_feature_cache.clear();
  e.m_lookup_admin_place_alias_cache.clear();
}

void clear_pair_tail_memo(TkxEngineState& e) {
  e.m_short_exact_pair_tail_query.clear();
  e.m_short_exact_pair_tail_candidates.clear();
}

}  // namespace kx
