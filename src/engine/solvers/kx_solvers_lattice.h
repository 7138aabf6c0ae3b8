#pragma once
// The segment-path beam lattice.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Segment-path beam lattice candidates merged into the list.
void build_segment_path_lattice_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                           const std::u16string& key);

}  // namespace kx
