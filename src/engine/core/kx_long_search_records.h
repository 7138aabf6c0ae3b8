#pragma once
// Runtime and debug records of the long-sentence search. The engine stores
// arrays of them per lookup; the chunk-chain search, the sentence solvers and
// the long candidate pool define what each record carries and add their
// fields here as they are built.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/models/kx_long_ranker_features.h"

namespace kx {

// One ranked whole-key chain of the fast chunk-chain search, published for
// the long complete pool and the long final ranking of the same lookup. The
// character-LM and word-LM fields hold values only when features_valid.
struct TkxLongChainRuntimeCandidate {
  std::u16string text;  // trimmed
  std::u16string segment_path;
  std::u16string feature_query_key;
  std::u16string feature_context_key;
  std::int32_t rank = 0;  // 1-based position in the published list
  std::int32_t original_rank = 0;
  std::int32_t first_stage_score = 0;
  std::int64_t second_stage_score = 0;
  bool features_valid = false;
  std::int32_t char_lm_score = 0;
  std::int32_t char_lm_suffix_score = 0;
  std::int32_t char_lm_context_score = 0;
  std::int32_t path_segments = 0;
  std::int32_t path_single_segments = 0;
  std::int32_t path_max_segment_units = 0;
  std::int32_t query_path_bonus = 0;
  std::int32_t query_path_penalty = 0;
  TkxWordLmBoundaryFeatures word_lm;
  std::int32_t retained_exact_edge_count = 0;
  std::int32_t retained_exact_edge_position = 0;
  std::int32_t retained_exact_edge_units = 0;
  std::int32_t retained_exact_edge_rank = 0;
  std::int32_t retained_exact_edge_top_weight = 0;
  std::int64_t retained_exact_edge_confidence = 0;
};

// Who proposed a sentence of the long complete pool; the ordinal is stored
// and read by the long final ranker.
enum TkxLongCompletePoolSource : std::uint8_t {
  lcps_visible,           // a complete row of the visible list
  lcps_chain,             // a chunk-chain candidate without retained exact edges
  lcps_existing,          // one of the first 64 rows of m_candidates
  lcps_local_repair,      // the local-repair stage
  lcps_exact_pair,        // the pair stage
  lcps_proper_name,       // produced by no stage; it only has a priority
  lcps_exact_lattice,     // the base and model lattices and an anchor stage
  lcps_exact_edge_chain,  // built on retained exact edges
};

// One sentence of the long complete pool with the evidence the pool's stages
// attach to it. The stored candidate always has an empty comment.
struct TkxLongCompletePoolRuntimeCandidate {
  TkxCandidate candidate;
  std::int32_t source_index = -1;         // row of m_candidates, -1 for built texts
  std::u16string segment_path;            // verified, segments joined by U+0003
  std::u16string segmentation_signature;  // segment lengths joined by "-"
  TkxLongCompletePoolSource source_kind = lcps_visible;
  std::int32_t seed_rank = 0;  // at least 1 once admitted
  std::int32_t seed_visible_index = -1;
  bool original = false;
  std::int32_t substitutions = 0;
  std::int32_t changed_position = -1;
  std::int32_t source_char_weight = 0;
  std::int32_t replacement_char_weight = 0;
  std::int32_t anchor_start = -1;  // -2: a sentence of the model lattice
  std::int32_t anchor_units = 0;
  std::int32_t anchor_exact_rank = 0;
  std::int32_t anchor_top_weight = 0;
  std::int32_t edge_retention_score = 0;  // no stage writes it
  std::int32_t char_lm_score = 0;
  std::int32_t char_lm_suffix_score = 0;
  std::int32_t char_lm_context_score = 0;
  TkxWordLmBoundaryFeatures word_lm;
  std::int32_t pair_evidence = 0;           // merged by maximum
  std::int32_t proper_name_confidence = 0;  // merged by maximum
  std::int32_t signature_support = 0;
  std::int32_t consensus_support = 0;
  std::int32_t consensus_seed_count = 0;
  double consensus_support_mean = 0.0;
  double consensus_support_min = 0.0;
  std::int32_t consensus_majority_units = 0;
  std::int32_t consensus_unanimous_units = 0;
  std::int32_t consensus_nearest_distance = 0;
  double consensus_mean_distance = 0.0;
  double consensus_changed_support = 0.0;
  std::int32_t consensus_changed_top_match = 0;
  std::int32_t local_pairwise_score = 0;
  std::int32_t pool_rank = 0;                // 1-based place in the selection
  std::int32_t edge_model_anchor_count = 0;  // the three merged by maximum
  std::int32_t edge_model_score_total = 0;
  std::int32_t edge_model_score_max = 0;
  std::int32_t edge_model_word_count = 0;  // the five word fields move together
  std::int32_t edge_model_word_score_total = 0;
  std::int32_t edge_model_word_score_min = 0;
  std::int32_t edge_model_word_score_max = 0;
  std::int32_t edge_model_word_score_mean = 0;
};

// One exact chunk that the exact-edge model supports strongly enough for the
// long complete pool to build sentences around it; at most one per position.
struct TkxLongRetainedExactEdge {
  std::int32_t position = 0;     // first syllable, 0-based
  std::int32_t chunk_units = 0;  // syllables, equal to the text's characters
  std::int32_t exact_rank = 0;   // 1-based among the comment-free entries of that length
  std::int32_t raw_weight = 0;
  std::int32_t top_weight = 0;  // weight of the rank-1 entry
  // Model score x 100000 (rounded) + chunk_units x 1000 - exact_rank x 100.
  std::int64_t confidence = 0;
  std::u16string query_key;  // span key of the chunk's syllables
  std::u16string text;       // trimmed
};

// One state of a beam list of the fast chunk-chain search as it was pruned.
struct TkxLongBeamStateDebug {
  std::int32_t position = 0;
  std::int32_t input_syllable_count = 0;
  std::u16string first_chunk_query_key;
  std::int32_t original_rank = 0;
  std::int32_t base_score = 0;
  std::int32_t char_lm_score = 0;
  std::int32_t word_lm_head_bonus = 0;
  std::int32_t word_lm_full_bonus = 0;
  std::int32_t word_lm_boundary_count = 0;
  std::int32_t word_lm_min_bonus = 0;
  std::int32_t word_lm_max_bonus = 0;
  std::int32_t word_lm_first_bonus = 0;
  std::int32_t word_lm_last_bonus = 0;
  std::int32_t word_lm_supported_count = 0;
  std::int32_t word_lm_strong_count = 0;
  std::int32_t word_lm_trigram_count = 0;
  std::int32_t word_lm_zero_count = 0;
  std::int32_t segments = 0;
  std::int32_t single_segments = 0;
  std::int32_t first_chunk_units = 0;
  std::int32_t first_chunk_exact_rank = 0;
  std::int32_t first_chunk_raw_weight = 0;
  std::int32_t first_chunk_top_weight = 0;
  std::int32_t first_chunk_weight_gap = 0;
  std::int32_t first_chunk_effective_score = 0;
  std::int64_t first_chunk_edge_score = 0;
  bool first_chunk_source_user = false;
  bool first_chunk_baseline_option = false;
  std::int32_t anchor_units = 0;
  bool has_anchor = false;
  bool baseline_lineage = false;
  bool baseline_selected = false;
  bool selected = false;
  bool target = false;
  std::u16string text;
  std::u16string segment_path;
};

// Features of one whole-key chain for the second-stage ranking.
struct TkxLongSecondStageFeatures {
  std::int32_t first_stage_score = 0;
  std::int32_t base_score = 0;
  std::int32_t char_lm_score = 0;
  std::int32_t char_lm_suffix_score = 0;
  std::int32_t char_lm_context_score = 0;
  std::int32_t char_lm_context_gain = 0;
  std::int32_t char_lm_per_unit = 0;
  TkxWordLmBoundaryFeatures word_lm;
  std::int32_t word_lm_per_boundary = 0;
  std::int32_t lexical_weight_sum = 0;
  std::int32_t lexical_weight_min = 0;
  std::int32_t lexical_weight_max = 0;
  std::int32_t lexical_weight_mean = 0;
  std::int32_t lexical_weight_per_unit = 0;
  std::int32_t lexical_known_ratio = 0;
  std::int32_t lexical_top_ratio = 0;
  std::int32_t lexical_rank_sum = 0;
  std::int32_t lexical_rank_max = 0;
  std::int32_t lexical_margin_sum = 0;
  std::int32_t lexical_margin_min = 0;
  std::int32_t first_segment_weight = 0;
  std::int32_t last_segment_weight = 0;
  std::int32_t segments = 0;
  std::int32_t single_segments = 0;
  std::int32_t multi_segments = 0;
  std::int32_t max_segment_units = 0;
  std::int32_t min_segment_units = 0;
  std::int32_t segment_units_square_sum = 0;
  std::int32_t first_segment_units = 0;
  std::int32_t last_segment_units = 0;
  std::int32_t anchor_units = 0;
  bool has_anchor = false;
  bool baseline_lineage = false;
  std::int32_t original_rank = 0;
  std::int32_t input_syllable_count = 0;
  bool has_left_context = false;
  std::int32_t query_path_bonus = 0;
  std::int32_t query_path_penalty = 0;
  std::int32_t score_per_segment = 0;

  friend bool operator==(const TkxLongSecondStageFeatures&, const TkxLongSecondStageFeatures&) = default;
};

// One ranked whole-key chain, kept for diagnosis while a recall target is set:
// its ranks and scores, the second-stage features of the chain and its
// retained exact edge.
struct TkxLongChainCandidateDebug {
  std::int32_t original_rank = 0;
  std::int32_t final_rank = 0;
  std::int32_t order_score = 0;
  std::int32_t first_stage_score = 0;
  std::int64_t second_stage_score = 0;
  std::int32_t promotion_rank = 0;
  TkxLongSecondStageFeatures features;
  std::int32_t retained_exact_edge_count = 0;
  std::int32_t retained_exact_edge_position = 0;
  std::int32_t retained_exact_edge_units = 0;
  std::int32_t retained_exact_edge_rank = 0;
  std::int32_t retained_exact_edge_top_weight = 0;
  std::int64_t retained_exact_edge_confidence = 0;
  bool target = false;
  std::u16string text;
  std::u16string segment_path;
};

// One candidate of the last long final ranking, in input order. The fields of
// auditor and pairwise stages that this ranking does not run keep their
// "not run" values.
struct TkxLongFinalCandidateDebug {
  std::int32_t original_rank = 0;  // legacy_rank: input position + 1
  std::int32_t final_rank = 0;
  // Every field that has a namesake in the ranker's record.
  TkxLongFinalRankerFeatures features;
  std::int32_t exact_edge_shadow_rank = 0;  // 1 or 2: the text is that shadow top
  std::int32_t exact_edge_pre_auditor_rank = 0;
  std::int64_t ranker_score = 0;
  bool ranker_applied = false;
  std::int32_t exact_edge_auditor_decision = -1;
  std::int32_t exact_edge_fallback_auditor_decision = -1;
  std::int64_t exact_anchor_pairwise_score = std::numeric_limits<std::int64_t>::min();
  std::int64_t complete_pool_final_pairwise_score = std::numeric_limits<std::int64_t>::min();
  std::int64_t complete_pool_post_static_difference_score = std::numeric_limits<std::int64_t>::min();
  std::int64_t local_difference_score = std::numeric_limits<std::int64_t>::min();
  double unified_top2_arbiter_score = -1e300;
  std::int32_t unified_top2_arbiter_family = 6;
  bool unified_top2_arbiter_swapped = false;
  std::int32_t ranking_top1_votes = 0;
  std::int32_t ranking_top2_votes = 0;
  std::int32_t ranking_first_top_stage = -1;
  std::int32_t ranking_last_top_stage = -1;
  std::int32_t ranking_top_entry_count = 0;
  bool ranking_pre_settled_top = false;
  bool target = false;
  std::u16string text;
  std::u16string comment;
  std::u16string segment_path;
};

// What the long search of the current lookup produced; emptied by every lookup.
struct TkxLongSearchRuntime {
  std::u16string m_runtime_chain_text;           // only ever emptied
  std::u16string m_runtime_common_pattern_text;  // erhua candidate of the lookup
  std::u16string m_runtime_redup_text;           // only ever emptied
  std::vector<TkxLongChainRuntimeCandidate> m_runtime_long_chain_candidates;
  std::vector<TkxLongCompletePoolRuntimeCandidate> m_runtime_long_complete_pool_candidates;
  std::vector<TkxLongRetainedExactEdge> m_runtime_long_retained_exact_edges;
  // The character-LM long pool of the last long final ranking: its candidates
  // in that ranking's input order, their 1-based final ranks and one
  // TkxCharLmLongEvidence each. Empty: nothing to re-pick.
  TkxCandidateList m_char_lm_long_pool;
  std::vector<std::int32_t> m_char_lm_long_pool_ranks;
  std::vector<std::array<double, 30>> m_char_lm_long_pool_evidence;
  // Depth counter raised while a chunk-oracle search runs: the span solver
  // stores no answers and the sub-span standalone passes stand aside while
  // it is above 0.
  std::int32_t m_disable_subspan_standalone_oracle = 0;

  void on_new_lookup() { *this = {}; }
};

}  // namespace kx
