#pragma once
// Typo-tolerant prefix candidates.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Greedy typo-tolerant 2..4-syllable chunks over all but the last syllable
// (base score 64000); true when a prefix candidate was built.
bool build_typo_prefix_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, bool normalized_only,
                                 bool allow_single);
// Keys of more than 3 letters: a prefix candidate from the parsed head and
// learned choices at a split whose rest can start a syllable.
bool build_typo_relaxed_prefix_candidate(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidate& out);

}  // namespace kx
