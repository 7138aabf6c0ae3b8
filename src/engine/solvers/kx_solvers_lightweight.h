#pragma once
// Lightweight beam sentence candidates.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Light beam sentence candidates with fuzzy lattice lookups.
bool build_lightweight_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                           TkxCandidateList& out);

}  // namespace kx
