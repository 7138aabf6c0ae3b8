#pragma once
// The head-tail chain: an alternative to the light chain built from what the
// candidate list already holds, either a full-length entry that spells the
// key as a path of several segments, or a head word that leaves some pinyin
// uncovered, completed by a tail read greedily from that pinyin.
// build_head_tail_chain_candidate (kx_chain_builders.h) is its entry point.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Reads a full-pinyin key left to right: the longest exact word of 5 down to
// 2 syllables, else one character of the syllable; true when every syllable
// was covered. syllables is the number covered.
bool solve_tail_greedily(TkxCandidateBuildContext& ctx, const std::u16string& key, std::u16string& text,
                         std::int32_t& syllables);
// The key's text read as an exact head word of 3 or 2 syllables and a
// greedily solved tail: two segments.
bool infer_head_tail_path(TkxCandidateBuildContext& ctx, const std::u16string& text, std::u16string& path,
                          std::int32_t& score, std::int32_t& segments);

}  // namespace kx
