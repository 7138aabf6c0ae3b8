#pragma once
// Lookup diagnostics: the helpers that the long-sentence passes call to
// capture what they saw for a target text, and the joining rule of the
// information lines.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The target-recall figures and the long-search captures the debug tools read.
// The capture switches survive every clear; a reset forgets the target text too.
struct TkxDebugCaptureState {
  std::u16string m_debug_target_recall_text;
  bool m_debug_target_final_state_found = false;
  std::int32_t m_debug_target_final_state_rank = 0;
  std::int32_t m_debug_target_final_state_count = 0;
  std::int32_t m_debug_target_max_generated_syllable = 0;
  std::int32_t m_debug_target_max_retained_syllable = 0;
  std::int32_t m_debug_target_chain_generated_syllable = 0;
  std::int32_t m_debug_target_chain_prebeam_syllable = 0;
  std::int32_t m_debug_target_chain_beam_syllable = 0;
  std::int32_t m_debug_target_full_path_generated_syllable = 0;
  std::int32_t m_debug_target_full_path_retained_syllable = 0;
  std::int32_t m_debug_target_final_state_source_mask = 0;
  std::int32_t m_debug_target_chain_final_state_rank = 0;
  std::int32_t m_debug_target_light_final_state_rank = 0;
  std::int32_t m_debug_target_lattice_final_state_rank = 0;
  std::int32_t m_debug_target_oracle_final_state_rank = 0;
  std::int32_t m_debug_target_full_final_state_rank = 0;
  bool m_debug_target_chain_build_attempted = false;
  bool m_debug_target_chain_build_accepted = false;
  std::int32_t m_debug_target_chain_top_score = 0;
  std::int32_t m_debug_target_chain_min_score = 0;
  std::int32_t m_debug_target_chain_search_status = 0;
  std::int32_t m_debug_target_candidate_stage_mask = 0;
  bool m_debug_target_full_path_budget_exhausted = false;
  bool m_debug_capture_long_beam_states = false;
  bool m_debug_capture_long_final_candidates = false;
  bool m_debug_expand_long_beam_states = false;
  std::vector<TkxLongBeamStateDebug> m_debug_long_beam_states;
  std::vector<TkxLongExactEdgeStageDebug> m_debug_long_exact_edge_stages;
  TkxStringMap<std::int32_t> m_debug_long_exact_edge_stage_index;
  std::vector<TkxLongChainCandidateDebug> m_debug_long_chain_candidates;
  std::vector<TkxLongFinalCandidateDebug> m_debug_long_final_candidates;
  bool m_debug_capture_long_ranking_stages = false;
  std::vector<TkxLongRankingStageDebug> m_debug_long_ranking_stages;

  // Target results zeroed and the captures emptied; the target text and the
  // switches stay.
  void clear_captures() {
    TkxDebugCaptureState kept;
    kept.m_debug_target_recall_text = std::move(m_debug_target_recall_text);
    kept.m_debug_capture_long_beam_states = m_debug_capture_long_beam_states;
    kept.m_debug_capture_long_final_candidates = m_debug_capture_long_final_candidates;
    kept.m_debug_expand_long_beam_states = m_debug_expand_long_beam_states;
    kept.m_debug_capture_long_ranking_stages = m_debug_capture_long_ranking_stages;
    *this = std::move(kept);
  }
  void on_reset() {
    m_debug_target_recall_text.clear();
    clear_captures();
  }

  // A search's final state at rank (from 1) reads the recall target: the
  // search's bit joins the source mask, and the search's own rank (0 for
  // none yet) and the overall rank keep the better of the two.
  void note_target_final_state(std::int32_t search_bit, std::int32_t& search_rank, std::int32_t rank) {
    m_debug_target_final_state_source_mask |= search_bit;
    if (search_rank == 0 || search_rank > rank) search_rank = rank;
    if (!m_debug_target_final_state_found || m_debug_target_final_state_rank > rank) {
      m_debug_target_final_state_found = true;
      m_debug_target_final_state_rank = rank;
    }
  }
};

// Bit of TkxLongExactEdgeStageDebug::stage_mask: the edge lies on the final
// path. The chunk-chain search uses 1 (a chain inserted), 2 (a beam state)
// and 4 (a state the pruning kept); this is the next bit above them.
inline constexpr std::int32_t kx_debug_edge_on_final_path = 8;

// The items joined by single spaces, with every double quote removed and the
// result trimmed.
std::u16string join_debug_info_items(const std::vector<std::u16string>& items);

// The trimmed text is a non-empty prefix of the recall target, ignoring ASCII case.
bool is_debug_target_prefix(const TkxEngineState& e, const std::u16string& text);
// The same from the debug capture alone, which is all it reads.
bool is_debug_target_prefix(const TkxDebugCaptureState& debug, const std::u16string& text);

// Records (or strengthens) one exact edge of the chunk-chain search while
// beam-state capture is on and a recall target is set.
void record_debug_exact_edge_stage(TkxEngineState& e, std::int32_t position, std::int32_t input_syllable_count,
                                   const std::u16string& query_key, const std::u16string& text,
                                   std::int32_t chunk_units, std::int32_t exact_rank, std::int32_t raw_weight,
                                   std::int32_t top_weight, std::int32_t effective_score, std::int64_t edge_score,
                                   bool source_user, bool baseline_option, std::int32_t stage_mask);
// The same on the debug capture alone.
void record_debug_exact_edge_stage(TkxDebugCaptureState& debug, std::int32_t position,
                                   std::int32_t input_syllable_count, const std::u16string& query_key,
                                   const std::u16string& text, std::int32_t chunk_units, std::int32_t exact_rank,
                                   std::int32_t raw_weight, std::int32_t top_weight, std::int32_t effective_score,
                                   std::int64_t edge_score, bool source_user, bool baseline_option,
                                   std::int32_t stage_mask);

// Marks the captured edges that the segments of the final path (joined by
// U+0003) cover.
void mark_debug_exact_edge_path(TkxEngineState& e, const std::u16string& segment_path);

}  // namespace kx
