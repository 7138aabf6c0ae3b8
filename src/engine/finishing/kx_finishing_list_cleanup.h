#pragma once
// Candidate list reorder and clean-up passes.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_aligned_segment_paths.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Reorders the list around its first one-character partial, keeping runtime
// chain, common-pattern and reduplication texts ahead.
void reorder_around_single_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Drops a commented candidate when its text (case ignored) exists without comment.
void drop_commented_duplicates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// When fewer than 7 of the top 8 entries qualify, adds leading-prefix
// completions.
void complete_leading_prefix_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
