#include "engine/models/kx_long_complete_pool_ranker_model.h"

namespace kx {

void long_final_ranker_values(const TkxLongFinalRankerFeatures& f, TkxLongFinalRankerValues& v) {
  v[0] = static_cast<double>(f.candidate_score);
  v[1] = static_cast<double>(f.dict_weight);
  v[2] = f.has_dict_weight ? 1.0 : 0.0;
  v[3] = f.source_user ? 1.0 : 0.0;
  v[4] = f.source_chain ? 1.0 : 0.0;
  v[5] = f.source_pattern ? 1.0 : 0.0;
  v[6] = f.source_redup ? 1.0 : 0.0;
  v[7] = f.source_local_rerank ? 1.0 : 0.0;
  v[8] = f.source_rule_fallback ? 1.0 : 0.0;
  v[9] = static_cast<double>(f.legacy_rank);
  v[10] = f.legacy_top ? 1.0 : 0.0;
  v[11] = static_cast<double>(f.chain_rank);
  v[12] = f.chain_present ? 1.0 : 0.0;
  v[13] = static_cast<double>(f.chain_first_stage_score);
  v[14] = static_cast<double>(f.chain_second_stage_score);
  v[15] = static_cast<double>(f.chain_score_gap);
  v[16] = f.complete_match ? 1.0 : 0.0;
  v[17] = f.partial_match ? 1.0 : 0.0;
  v[18] = static_cast<double>(f.text_units);
  v[19] = static_cast<double>(f.comment_length);
  v[20] = static_cast<double>(f.unit_delta);
  v[21] = f.path_available ? 1.0 : 0.0;
  v[22] = static_cast<double>(f.path_confidence_score);
  v[23] = static_cast<double>(f.path_confidence_tier);
  v[24] = static_cast<double>(f.path_segments);
  v[25] = static_cast<double>(f.path_single_segments);
  v[26] = static_cast<double>(f.path_max_segment_units);
  v[27] = static_cast<double>(f.char_lm_score);
  v[28] = static_cast<double>(f.char_lm_suffix_score);
  v[29] = static_cast<double>(f.char_lm_context_score);
  v[30] = static_cast<double>(f.char_lm_context_gain);
  v[31] = f.has_left_context ? 1.0 : 0.0;
  v[32] = static_cast<double>(f.query_choice_bonus);
  v[33] = f.latest_query_choice ? 1.0 : 0.0;
  v[34] = static_cast<double>(f.query_path_bonus);
  v[35] = static_cast<double>(f.query_path_penalty);
  v[36] = static_cast<double>(f.word_lm_bonus);
  v[37] = static_cast<double>(f.word_lm_boundary_count);
  v[38] = static_cast<double>(f.word_lm_boundary_min);
  v[39] = static_cast<double>(f.word_lm_boundary_max);
  v[40] = static_cast<double>(f.word_lm_boundary_first);
  v[41] = static_cast<double>(f.word_lm_boundary_last);
  v[42] = static_cast<double>(f.word_lm_supported_ratio);
  v[43] = static_cast<double>(f.word_lm_strong_ratio);
  v[44] = static_cast<double>(f.word_lm_trigram_ratio);
  v[45] = static_cast<double>(f.word_lm_zero_count);
  v[46] = static_cast<double>(f.input_syllable_count);
  v[47] = static_cast<double>(f.score_per_unit);
  v[48] = static_cast<double>(f.dict_weight_per_unit);
  v[49] = f.complete_user ? 1.0 : 0.0;
  v[50] = f.complete_dictionary ? 1.0 : 0.0;
  v[51] = f.complete_chain ? 1.0 : 0.0;
  v[52] = f.complete_pool_present ? 1.0 : 0.0;
  v[53] = static_cast<double>(f.complete_pool_source_kind);
  v[54] = static_cast<double>(f.complete_pool_rank);
  v[55] = static_cast<double>(f.complete_pool_seed_rank);
  v[56] = f.complete_pool_original ? 1.0 : 0.0;
  v[57] = static_cast<double>(f.complete_pool_substitutions);
  v[58] = static_cast<double>(f.complete_pool_changed_position);
  v[59] = f.complete_pool_anchor_present ? 1.0 : 0.0;
  v[60] = static_cast<double>(f.complete_pool_anchor_start);
  v[61] = static_cast<double>(f.complete_pool_anchor_units);
  v[62] = static_cast<double>(f.complete_pool_anchor_exact_rank);
  v[63] = static_cast<double>(f.complete_pool_anchor_source_weight);
  v[64] = static_cast<double>(f.complete_pool_anchor_replacement_weight);
  v[65] = static_cast<double>(f.complete_pool_anchor_top_weight);
  v[66] = static_cast<double>(f.complete_pool_anchor_weight_gain);
  v[67] = static_cast<double>(f.complete_pool_pair_evidence);
  v[68] = static_cast<double>(f.complete_pool_proper_name_confidence);
  v[69] = static_cast<double>(f.complete_pool_signature_support);
  v[70] = static_cast<double>(f.complete_pool_consensus_support);
  v[71] = static_cast<double>(f.complete_pool_consensus_seed_count);
  v[72] = static_cast<double>(f.complete_pool_consensus_support_mean);
  v[73] = static_cast<double>(f.complete_pool_consensus_support_min);
  v[74] = static_cast<double>(f.complete_pool_consensus_majority_units);
  v[75] = static_cast<double>(f.complete_pool_consensus_unanimous_units);
  v[76] = static_cast<double>(f.complete_pool_consensus_nearest_distance);
  v[77] = static_cast<double>(f.complete_pool_consensus_mean_distance);
  v[78] = static_cast<double>(f.complete_pool_consensus_changed_support);
  v[79] = f.complete_pool_consensus_changed_top_match ? 1.0 : 0.0;
  v[80] = static_cast<double>(f.complete_pool_local_pairwise_score);
  v[81] = static_cast<double>(f.complete_pool_edge_model_anchor_count);
  v[82] = static_cast<double>(f.complete_pool_edge_model_score_total);
  v[83] = static_cast<double>(f.complete_pool_edge_model_score_max);
  v[84] = static_cast<double>(f.complete_pool_edge_model_word_count);
  v[85] = static_cast<double>(f.complete_pool_edge_model_word_score_total);
  v[86] = static_cast<double>(f.complete_pool_edge_model_word_score_min);
  v[87] = static_cast<double>(f.complete_pool_edge_model_word_score_max);
  v[88] = static_cast<double>(f.complete_pool_edge_model_word_score_mean);
}

std::int64_t score_long_final_ranker(const TkxGbdtTables& tables, const TkxLongFinalRankerFeatures& features) {
  TkxLongFinalRankerValues values;
  long_final_ranker_values(features, values);
  const double sum = sum_tree_ensemble(tables, values.data());
  return static_cast<std::int64_t>(sum * kx_long_final_ranker_scale);
}

std::int64_t score_long_final_ranker(const TkxLongFinalRankerFeatures& features) {
  return score_long_final_ranker(kx_long_final_ranker_tables, features);
}

}  // namespace kx
