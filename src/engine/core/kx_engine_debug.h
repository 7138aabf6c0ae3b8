#pragma once
// Lookup diagnostics: the helpers that the long-sentence passes call to
// capture what they saw for a target text, and the joining rule of the
// information lines. clear_long_search_debug_state is in kx_engine_ops.h.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"

namespace kx {

// Bit of TkxLongExactEdgeStageDebug::stage_mask: the edge lies on the final
// path. The chunk-chain search uses 1 (a chain inserted), 2 (a beam state)
// and 4 (a state the pruning kept); this is the next bit above them.
inline constexpr std::int32_t kx_debug_edge_on_final_path = 8;

// The items joined by single spaces, with every double quote removed and the
// result trimmed.
std::u16string join_debug_info_items(const std::vector<std::u16string>& items);

// The trimmed text is a non-empty prefix of the recall target, ignoring ASCII case.
bool is_debug_target_prefix(const TkxEngineState& e, const std::u16string& text);

// Records (or strengthens) one exact edge of the chunk-chain search while
// beam-state capture is on and a recall target is set.
void record_debug_exact_edge_stage(TkxEngineState& e, std::int32_t position, std::int32_t input_syllable_count,
                                   const std::u16string& query_key, const std::u16string& text,
                                   std::int32_t chunk_units, std::int32_t exact_rank, std::int32_t raw_weight,
                                   std::int32_t top_weight, std::int32_t effective_score, std::int64_t edge_score,
                                   bool source_user, bool baseline_option, std::int32_t stage_mask);

// Marks the captured edges that the segments of the final path (joined by
// U+0003) cover.
void mark_debug_exact_edge_path(TkxEngineState& e, const std::u16string& segment_path);

}  // namespace kx
