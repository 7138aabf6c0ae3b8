#pragma once
// The segment-path beam lattice.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Segment-path beam lattice candidates merged into the list.
void build_segment_path_lattice_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                           const std::u16string& key);

}  // namespace kx
