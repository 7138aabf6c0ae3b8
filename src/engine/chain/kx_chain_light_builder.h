#pragma once
// The light chain: a cheap greedy reading of a 3- to 40-syllable key as one
// sentence. From the first syllable on it takes, at every position, the best
// exact word of two to five syllables that survives the segment rules (a
// competing overlapping word, two shorter words, a word plus a character, a
// lead character before a strong word, a crossing word), falls back to one
// common head character, and stops where neither fits. The chain is complete
// when the walk reached the key's end, partial otherwise (its comment holds
// the uncovered pinyin). build_light_chain_candidate (kx_chain_builders.h)
// is its entry point.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The state of one greedy walk.
struct TkxLightChainWalk {
  TkxCandidateBuildContext& ctx;
  TkxPinyinParseResult syllables;  // standard split of the key
  std::int32_t n = 0;
  std::u16string text;        // the chain so far
  std::u16string path;        // its segments joined by U+0003
  std::int64_t sum = 76000;   // segment scores
  std::int32_t words = 0;     // segments that are dictionary words
  std::int32_t position = 0;  // next uncovered syllable

  TkxLightChainWalk(TkxCandidateBuildContext& context, TkxPinyinParseResult split);
};

// The best word of the longest length (5 down to 2 syllables) at position i
// that has a surviving word; false with an empty text, the lowest score and
// length 0 when none.
bool choose_light_chain_segment(TkxLightChainWalk& walk, std::int32_t i, std::u16string& text, std::int32_t& score,
                                std::int32_t& length);

// The common head character of a full-pinyin syllable, else empty.
std::u16string light_head_char(TkxCandidateBuildContext& ctx, const std::u16string& syllable);

// Lead characters of a two-syllable reading (function words and modifiers),
// in the configured variant.
bool is_function_lead_char(const TkxCandidateBuildContext& ctx, const std::u16string& text);
bool is_modifier_lead_char(const TkxCandidateBuildContext& ctx, const std::u16string& text);
// Simplified forms only.
bool is_direction_place_word(const std::u16string& text);
bool ends_with_place_noun(const std::u16string& text);

}  // namespace kx
