#pragma once
// The evidence the long final ranker scores for one candidate of a long
// pinyin query: a plain value record, all fields zero or false to start.
// Booleans are read as 0 or 1.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

// The word-LM evidence at the segment boundaries of one whole-key sentence,
// as the chunk-chain search and the long complete pool measure it and the
// long rankers read it: the bonus, the boundaries' count and their bonuses
// (least, greatest, first, last), the shares of supported, strong and
// trigram-backed boundaries in thousandths, and the boundaries without
// support.
struct TkxWordLmBoundaryFeatures {
  std::int32_t bonus = 0;
  std::int32_t boundary_count = 0;
  std::int32_t boundary_min = 0;
  std::int32_t boundary_max = 0;
  std::int32_t boundary_first = 0;
  std::int32_t boundary_last = 0;
  std::int32_t supported_ratio = 0;
  std::int32_t strong_ratio = 0;
  std::int32_t trigram_ratio = 0;
  std::int32_t zero_count = 0;

  friend bool operator==(const TkxWordLmBoundaryFeatures&, const TkxWordLmBoundaryFeatures&) = default;
};

struct TkxLongFinalRankerFeatures {
  std::int32_t candidate_score = 0;
  std::int32_t dict_weight = 0;
  bool has_dict_weight = false;
  bool source_user = false;
  bool source_chain = false;
  bool source_pattern = false;
  bool source_redup = false;
  bool source_local_rerank = false;
  bool source_rule_fallback = false;
  std::int32_t legacy_rank = 0;
  bool legacy_top = false;
  std::int32_t chain_rank = 0;
  bool chain_present = false;
  std::int32_t chain_first_stage_score = 0;
  std::int64_t chain_second_stage_score = 0;
  std::int64_t chain_score_gap = 0;
  bool complete_match = false;
  bool partial_match = false;
  std::int32_t text_units = 0;
  std::int32_t comment_length = 0;
  std::int32_t unit_delta = 0;
  bool path_available = false;
  std::int32_t path_confidence_score = 0;
  std::int32_t path_confidence_tier = 0;
  std::int32_t path_segments = 0;
  std::int32_t path_single_segments = 0;
  std::int32_t path_max_segment_units = 0;
  std::int32_t char_lm_score = 0;
  std::int32_t char_lm_suffix_score = 0;
  std::int32_t char_lm_context_score = 0;
  std::int32_t char_lm_context_gain = 0;
  bool has_left_context = false;
  std::int32_t query_choice_bonus = 0;
  bool latest_query_choice = false;
  std::int32_t query_path_bonus = 0;
  std::int32_t query_path_penalty = 0;
  TkxWordLmBoundaryFeatures word_lm;
  std::int32_t input_syllable_count = 0;
  std::int32_t score_per_unit = 0;
  std::int32_t dict_weight_per_unit = 0;
  bool complete_user = false;
  bool complete_dictionary = false;
  bool complete_chain = false;
  bool complete_pool_present = false;
  std::int32_t complete_pool_source_kind = 0;
  std::int32_t complete_pool_rank = 0;
  std::int32_t complete_pool_seed_rank = 0;
  bool complete_pool_original = false;
  std::int32_t complete_pool_substitutions = 0;
  std::int32_t complete_pool_changed_position = 0;
  bool complete_pool_anchor_present = false;
  std::int32_t complete_pool_anchor_start = 0;
  std::int32_t complete_pool_anchor_units = 0;
  std::int32_t complete_pool_anchor_exact_rank = 0;
  std::int32_t complete_pool_anchor_source_weight = 0;
  std::int32_t complete_pool_anchor_replacement_weight = 0;
  std::int32_t complete_pool_anchor_top_weight = 0;
  std::int32_t complete_pool_anchor_weight_gain = 0;
  std::int32_t complete_pool_pair_evidence = 0;
  std::int32_t complete_pool_proper_name_confidence = 0;
  std::int32_t complete_pool_signature_support = 0;
  std::int32_t complete_pool_consensus_support = 0;
  std::int32_t complete_pool_consensus_seed_count = 0;
  std::int32_t complete_pool_consensus_support_mean = 0;
  std::int32_t complete_pool_consensus_support_min = 0;
  std::int32_t complete_pool_consensus_majority_units = 0;
  std::int32_t complete_pool_consensus_unanimous_units = 0;
  std::int32_t complete_pool_consensus_nearest_distance = 0;
  std::int32_t complete_pool_consensus_mean_distance = 0;
  std::int32_t complete_pool_consensus_changed_support = 0;
  bool complete_pool_consensus_changed_top_match = false;
  std::int32_t complete_pool_local_pairwise_score = 0;
  std::int32_t complete_pool_edge_model_anchor_count = 0;
  std::int32_t complete_pool_edge_model_score_total = 0;
  std::int32_t complete_pool_edge_model_score_max = 0;
  std::int32_t complete_pool_edge_model_word_count = 0;
  std::int32_t complete_pool_edge_model_word_score_total = 0;
  std::int32_t complete_pool_edge_model_word_score_min = 0;
  std::int32_t complete_pool_edge_model_word_score_max = 0;
  std::int32_t complete_pool_edge_model_word_score_mean = 0;
};

// Fills the fields that the candidate row itself gives: its score, weight
// and source, its place in the list as the earlier passes left it
// (legacy_rank, from 1), the match against the query's syllables
// (input_syllable_count) and the per-character values. The fields drawn
// from the chain entry, the pool entry, the segment path, the character-LM
// scores and the provider's query lookups, and source_rule_fallback and
// complete_chain, which need the chain and pattern facts, are left as they
// are for the final ranking to set.
void fill_long_final_ranker_candidate_fields(const TkxCandidate& candidate, std::int32_t legacy_rank,
                                             std::int32_t input_syllable_count, TkxLongFinalRankerFeatures& features);

}  // namespace kx
