#pragma once
// Prefix partials along the segment path of the complete top.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Full-pinyin keys of 4 or 5 syllables: prefix partials along the segment
// path of the complete top.
void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
