#pragma once
// Prefix partials along the segment path of the complete top: the step of
// the fast-path finishers that brings the head-word partial of a composed
// four- or five-syllable top to the front (promote_top_path_head_partial).
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys of 4 or 5 syllables: the head-word partial of the complete
// top's segment path goes first when the path's last word is weak.
void add_top_path_segment_prefix_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
