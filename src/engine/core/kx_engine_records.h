#pragma once
// Records the engine core keeps in its state: confirmed segments, cache
// values of the lookup passes, the search budget mode, the validated repair
// path and the debug capture rows.
#include <cstdint>
#include <string>

namespace kx {

// One confirmed partial choice while a composition continues.
struct TkxConfirmedSegment {
  std::u16string text;              // the chosen text, committed later
  std::u16string pinyin;            // consumed part of the composition text
  std::u16string input_code;        // consumed part of the display text (raw keys)
  std::u16string canonical_pinyin;  // full pinyin of a literal user word, when resolved
  bool explicit_choice = false;
  bool literal_choice = false;
  bool fuzzy_choice = false;
  bool boundary_swapped = false;
};

enum TkxSearchBudgetMode : std::uint8_t { sbm_production, sbm_wall_clock, sbm_deterministic };

// A repaired text checked against the dictionary.
struct TkxValidatedRepairPath {
  std::u16string text;
  std::u16string aligned_pinyin;  // one syllable per character, joined by U+0003
  std::u16string segment_path;    // best reading, segments joined by U+0003
  bool exact_path = false;
  bool boundary_repaired = false;
  std::int32_t lm_gain = 0;
};

struct TkxInferredPathCacheValue {
  std::u16string path_text;
  std::int32_t score = 0;
  std::int32_t segment_count = 0;
};

struct TkxLongPathStructureCacheValue {
  std::int32_t segment_count = 0;
  std::int32_t single_segment_count = 0;
  std::int32_t max_segment_units = 0;
  std::int32_t min_segment_units = 0;
  std::int32_t segment_units_square_sum = 0;
  std::int32_t first_segment_units = 0;
  std::int32_t last_segment_units = 0;
  std::uint8_t nonprimary_multi_char_state = 0;  // 0 undecided, 1 no, 2 yes
};

struct TkxExactLexicalFeatureCacheValue {
  std::int32_t selected_rank = 0;
  std::int32_t selected_weight = 0;
  std::int32_t top_weight = 0;
};

// One exact edge of the chunk-chain search captured for diagnosis.
struct TkxLongExactEdgeStageDebug {
  std::int32_t position = 0;
  std::int32_t input_syllable_count = 0;
  std::int32_t chunk_units = 0;
  std::int32_t exact_rank = 0;
  std::int32_t raw_weight = 0;
  std::int32_t top_weight = 0;
  std::int32_t effective_score = 0;
  std::int64_t edge_score = 0;
  bool source_user = false;
  bool baseline_option = false;
  bool target = false;
  std::int32_t stage_mask = 0;  // bit 8: lies on the final path
  std::u16string query_key;
  std::u16string text;
};

struct TkxLongRankingStageDebug {
  std::u16string stage_name;
  std::u16string top1_text;
  std::u16string top2_text;
};

// Where a target text stands in the last lookup.
struct TkxTargetRecallDebug {
  bool found = false;
  std::int32_t raw_rank = 0;
  std::int32_t complete_rank = 0;
  std::int32_t raw_candidate_count = 0;
  std::int32_t complete_candidate_count = 0;
  std::int32_t score = 0;
  std::u16string segment_path;
  bool final_state_found = false;
  std::int32_t final_state_rank = 0;
  std::int32_t final_state_count = 0;
  std::int32_t max_generated_syllable = 0;
  std::int32_t max_retained_syllable = 0;
  std::int32_t chain_generated_syllable = 0;
  std::int32_t chain_prebeam_syllable = 0;
  std::int32_t chain_beam_syllable = 0;
  std::int32_t full_path_generated_syllable = 0;
  std::int32_t full_path_retained_syllable = 0;
  std::int32_t final_state_source_mask = 0;
  std::int32_t chain_final_state_rank = 0;
  std::int32_t light_final_state_rank = 0;
  std::int32_t lattice_final_state_rank = 0;
  std::int32_t oracle_final_state_rank = 0;
  std::int32_t full_final_state_rank = 0;
  bool chain_build_attempted = false;
  bool chain_build_accepted = false;
  std::int32_t chain_top_score = 0;
  std::int32_t chain_min_score = 0;
  std::int32_t chain_search_status = 0;
  std::int32_t candidate_stage_mask = 0;
  std::int32_t input_syllable_count = 0;
  bool full_path_budget_exhausted = false;
};

}  // namespace kx
