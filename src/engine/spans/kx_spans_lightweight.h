#pragma once
// Lightweight beam sentence candidates.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Light beam sentence candidates with fuzzy lattice lookups.
bool build_lightweight_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                           TkxCandidateList& out);

}  // namespace kx
