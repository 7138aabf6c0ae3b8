#pragma once
// Full exact chain, single-character chain, best complete long candidate and
// chain prefix promotions.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The per-position best exact word chain promoted to the top.
void ensure_full_exact_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// 4..5-syllable keys: the single-character chain promoted to the top; true
// when it did so and marked that top.
bool ensure_single_char_chain_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keys over 3 syllables with an incomplete top: the best complete candidate
// below moves up when it reaches the top score + 2048.
void promote_best_complete_long_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Chain prefix or complete promotion.
void ensure_chain_prefix_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
