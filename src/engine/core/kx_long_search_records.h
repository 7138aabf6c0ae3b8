#pragma once
// Runtime and debug records of the long-sentence search. The engine stores
// arrays of them per lookup; the chunk-chain search, the sentence solvers and
// the long candidate pool define what each record carries and add their
// fields here as they are built.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"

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
  std::int32_t word_lm_bonus = 0;
  std::int32_t word_lm_boundary_count = 0;
  std::int32_t word_lm_boundary_min = 0;
  std::int32_t word_lm_boundary_max = 0;
  std::int32_t word_lm_boundary_first = 0;
  std::int32_t word_lm_boundary_last = 0;
  std::int32_t word_lm_supported_ratio = 0;
  std::int32_t word_lm_strong_ratio = 0;
  std::int32_t word_lm_trigram_ratio = 0;
  std::int32_t word_lm_zero_count = 0;
  std::int32_t retained_exact_edge_count = 0;
  std::int32_t retained_exact_edge_position = 0;
  std::int32_t retained_exact_edge_units = 0;
  std::int32_t retained_exact_edge_rank = 0;
  std::int32_t retained_exact_edge_top_weight = 0;
  std::int64_t retained_exact_edge_confidence = 0;
};

struct TkxLongCompletePoolRuntimeCandidate {
  TkxCandidate candidate;
  std::int32_t pool_rank = 0;
  std::int32_t seed_rank = 0;
  bool original = false;
};

// One exact chunk that the exact-edge model supports strongly enough for the
// long complete pool to build sentences around it; at most one per position.
struct TkxLongRetainedExactEdge {
  std::int32_t position = 0;     // first syllable, 0-based
  std::int32_t chunk_units = 0;  // syllables, equal to the text's characters
  std::int32_t exact_rank = 0;   // 1-based among the comment-free entries of that length
  std::int32_t raw_weight = 0;
  std::int32_t top_weight = 0;   // weight of the rank-1 entry
  // Model score x 100000 (rounded) + chunk_units x 1000 - exact_rank x 100.
  std::int64_t confidence = 0;
  std::u16string query_key;      // span key of the chunk's syllables
  std::u16string text;           // trimmed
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

// One ranked whole-key chain, kept for diagnosis while a recall target is set.
struct TkxLongChainCandidateDebug {
  std::int32_t original_rank = 0;
  std::int32_t final_rank = 0;
  std::int32_t order_score = 0;
  std::int32_t first_stage_score = 0;
  std::int64_t second_stage_score = 0;
  std::int32_t promotion_rank = 0;
  std::int32_t base_score = 0;
  std::int32_t char_lm_score = 0;
  std::int32_t char_lm_suffix_score = 0;
  std::int32_t char_lm_context_score = 0;
  std::int32_t char_lm_context_gain = 0;
  std::int32_t char_lm_per_unit = 0;
  std::int32_t word_lm_bonus = 0;
  std::int32_t word_lm_per_boundary = 0;
  std::int32_t word_lm_boundary_count = 0;
  std::int32_t word_lm_boundary_min = 0;
  std::int32_t word_lm_boundary_max = 0;
  std::int32_t word_lm_boundary_first = 0;
  std::int32_t word_lm_boundary_last = 0;
  std::int32_t word_lm_supported_ratio = 0;
  std::int32_t word_lm_strong_ratio = 0;
  std::int32_t word_lm_trigram_ratio = 0;
  std::int32_t word_lm_zero_count = 0;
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
  std::int32_t retained_exact_edge_count = 0;
  std::int32_t retained_exact_edge_position = 0;
  std::int32_t retained_exact_edge_units = 0;
  std::int32_t retained_exact_edge_rank = 0;
  std::int32_t retained_exact_edge_top_weight = 0;
  std::int64_t retained_exact_edge_confidence = 0;
  bool has_left_context = false;
  std::int32_t query_path_bonus = 0;
  std::int32_t query_path_penalty = 0;
  std::int32_t score_per_segment = 0;
  bool target = false;
  std::u16string text;
  std::u16string segment_path;
};

struct TkxLongFinalCandidateDebug {
  std::int32_t original_rank = 0;
  std::int32_t final_rank = 0;
  std::u16string text;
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
  // Depth counter raised while a chunk-oracle search runs: the span solver
  // stores no answers and the sub-span standalone passes stand aside while
  // it is above 0.
  std::int32_t m_disable_subspan_standalone_oracle = 0;

  void on_new_lookup() { *this = {}; }
};

}  // namespace kx
