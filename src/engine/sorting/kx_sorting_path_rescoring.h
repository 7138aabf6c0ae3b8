#pragma once
// Left-context and segment-path rescoring of a list.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Orders the single characters among the first 16 by the segment left
// context, the latest query text and the query-choice bonus.
void rank_single_chars_by_segment_context(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// -3600 for a complete candidate whose adjacent multi-character segments
// have a strong exact word across their boundary.
void penalize_boundary_shifted_paths(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-length complete candidates whose longest path segment has n > 2
// characters gain n x 120 + 400.
void reward_long_segment_paths(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
