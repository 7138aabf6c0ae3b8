#pragma once
// The better-segmented choice: another full-length reading of the list that
// spells the key with a better segment path than a reference chain (fewer
// segments, long dictionary words, segments that are the best exact word of
// their syllables, no weak three-character segment that a two-character word
// reads better) is returned raised above the reference.
// choose_better_segmented_chain_candidate (kx_chain_builders.h) is its entry
// point.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The structure term of a path's quality over the lookup key's syllables.
std::int32_t segment_path_structure_score(TkxCandidateBuildContext& ctx, const std::u16string& path);
// 不 与 也 了 ... 高: the 54 lead characters, simplified forms only.
bool is_light_lead_char(const std::u16string& text);

}  // namespace kx
