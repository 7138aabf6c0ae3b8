// Lookup diagnostics and the debug interface. The information lines and the
// debugging operations are not in place yet: they answer empty results. The
// capture reset is complete, since every lookup and reset relies on it.
#include "engine/core/kx_engine_ops.h"

namespace kx {

void clear_long_search_debug_state(TkxEngineState& e) {
  e.m_debug_target_final_state_found = false;
  e.m_debug_target_final_state_rank = 0;
  e.m_debug_target_final_state_count = 0;
  e.m_debug_target_max_generated_syllable = 0;
  e.m_debug_target_max_retained_syllable = 0;
  e.m_debug_target_chain_generated_syllable = 0;
  e.m_debug_target_chain_prebeam_syllable = 0;
  e.m_debug_target_chain_beam_syllable = 0;
  e.m_debug_target_full_path_generated_syllable = 0;
  e.m_debug_target_full_path_retained_syllable = 0;
  e.m_debug_target_final_state_source_mask = 0;
  e.m_debug_target_chain_final_state_rank = 0;
  e.m_debug_target_light_final_state_rank = 0;
  e.m_debug_target_lattice_final_state_rank = 0;
  e.m_debug_target_oracle_final_state_rank = 0;
  e.m_debug_target_full_final_state_rank = 0;
  e.m_debug_target_chain_build_attempted = false;
  e.m_debug_target_chain_build_accepted = false;
  e.m_debug_target_chain_top_score = 0;
  e.m_debug_target_chain_min_score = 0;
  e.m_debug_target_chain_search_status = 0;
  e.m_debug_target_candidate_stage_mask = 0;
  e.m_debug_target_full_path_budget_exhausted = false;
  e.m_debug_long_beam_states.clear();
  e.m_debug_long_exact_edge_stages.clear();
  e.m_debug_long_exact_edge_stage_index.clear();
  e.m_debug_long_chain_candidates.clear();
  e.m_debug_long_final_candidates.clear();
  e.m_debug_long_ranking_stages.clear();
}

std::u16string TkxEngine::get_lookup_perf_info() const { return {}; }
std::u16string TkxEngine::get_lookup_debug_info() const { return {}; }
std::u16string TkxEngine::get_dictionary_debug_info() const { return {}; }
void TkxEngine::debug_set_target_recall_text(const std::u16string&) {}
void TkxEngine::debug_enable_long_beam_state_capture(bool) {}
void TkxEngine::debug_enable_long_beam_state_expansion(bool) {}
void TkxEngine::debug_enable_long_final_candidate_capture(bool) {}
void TkxEngine::debug_enable_long_ranking_stage_capture(bool) {}
void TkxEngine::debug_set_long_chain_beam_widths(std::int32_t, std::int32_t) {}
void TkxEngine::debug_set_long_chain_option_limits(std::int32_t, std::int32_t) {}
void TkxEngine::debug_set_long_chain_ranker_profile(std::int32_t) {}
void TkxEngine::debug_set_long_final_ranker_profile(std::int32_t) {}
void TkxEngine::debug_enable_long_one_key_completion_pool_capture(bool) {}
void TkxEngine::debug_set_composition_text(const std::u16string&) {}
TkxOneKeyCompletion TkxEngine::debug_query_one_key_completion(const std::u16string&, const std::u16string&) {
  return {};
}
bool TkxEngine::debug_query_one_key_completion_candidates(const std::u16string&,
                                                          TkxOneKeyCompletionList& completions) {
  completions.clear();
  return false;
}
bool TkxEngine::debug_score_one_key_completion_candidates(const std::u16string&, const std::u16string&,
                                                          TkxOneKeyCompletionList& completions,
                                                          std::vector<std::int32_t>& char_lm_scores,
                                                          std::vector<std::int32_t>& reverse_char_lm_scores,
                                                          std::vector<std::int32_t>& prefix1_lm_scores,
                                                          std::vector<std::int32_t>& prefix2_lm_scores) {
  completions.clear();
  char_lm_scores.clear();
  reverse_char_lm_scores.clear();
  prefix1_lm_scores.clear();
  prefix2_lm_scores.clear();
  return false;
}
bool TkxEngine::debug_score_one_key_completion_pool(const TkxOneKeyCompletionList&,
                                                    std::vector<std::int32_t>& char_lm_scores,
                                                    std::vector<std::int32_t>& suffix_lm_scores,
                                                    std::vector<std::int32_t>& reverse_char_lm_scores,
                                                    std::vector<std::int32_t>& path_lm_scores) {
  char_lm_scores.clear();
  suffix_lm_scores.clear();
  reverse_char_lm_scores.clear();
  path_lm_scores.clear();
  return false;
}
bool TkxEngine::debug_get_long_one_key_completion_pool(TkxOneKeyCompletionList& completions) {
  completions.clear();
  return false;
}
bool TkxEngine::debug_get_lexical_one_key_completion(TkxOneKeyCompletion& completion) {
  completion = {};
  return false;
}
bool TkxEngine::debug_get_ranked_candidates(TkxCandidateList& candidates) {
  candidates.clear();
  return false;
}
bool TkxEngine::get_debug_short_promotion(std::u16string& pinyin, std::u16string& baseline_text,
                                          std::u16string& promoted_text, std::u16string& candidates,
                                          std::int32_t& lead) {
  pinyin.clear();
  baseline_text.clear();
  promoted_text.clear();
  candidates.clear();
  lead = 0;
  return false;
}
std::u16string TkxEngine::get_debug_last_output_commit_text() const { return {}; }
std::u16string TkxEngine::get_debug_last_commit_segment_path() const { return {}; }
std::u16string TkxEngine::get_debug_pending_commit_segment_path() const { return {}; }
std::int32_t TkxEngine::get_debug_phrase_context_pair_count(const std::u16string&, const std::u16string&) const {
  return 0;
}
std::u16string TkxEngine::get_debug_candidate_segment_path(std::int32_t) { return {}; }
TkxTargetRecallDebug TkxEngine::get_debug_target_recall(const std::u16string&) { return {}; }
std::vector<TkxLongBeamStateDebug> TkxEngine::get_debug_long_beam_states() const { return {}; }
std::vector<TkxLongExactEdgeStageDebug> TkxEngine::get_debug_long_exact_edge_stages() const { return {}; }
std::vector<TkxLongChainCandidateDebug> TkxEngine::get_debug_long_chain_candidates() const { return {}; }
std::vector<TkxLongFinalCandidateDebug> TkxEngine::get_debug_long_final_candidates() const { return {}; }
std::vector<TkxLongRankingStageDebug> TkxEngine::get_debug_long_ranking_stages() const { return {}; }
std::vector<TkxLongRetainedExactEdge> TkxEngine::get_debug_long_retained_exact_edges() const { return {}; }

}  // namespace kx
