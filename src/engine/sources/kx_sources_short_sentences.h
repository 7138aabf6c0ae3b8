#pragma once
// Sentence particle tail, numeral and measure word, short segment DP and
// strong exact entry passes.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys of 3..8 syllables ending in a sentence-final particle:
// head + particle inserted.
void ensure_sentence_particle_tail_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Two-syllable numeral + measure-word keys ("san" + "ge"): that text stands
// right after the complete two-character candidates leading the list, moved
// there or inserted with score 0, with its two-segment path recorded.
void ensure_numeral_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keys of 2..6 syllables: a forward DP over dictionary words of one to three
// syllables (never the whole key as one word) builds a sentence of two or
// more words, which goes to the top when the top is not a complete
// full-length candidate, or when it beats a weak top by 512.
void build_short_segment_dp_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys of 3..8 syllables: the best exact entry of the whole key
// at the top (weight 700; 520 for 3 and 4 syllables).
void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

// The numeral of a syllable (normalized, exact): yi 一, er and liang 二, san
// 三 ... shi 十; empty for any other syllable.
std::u16string numeral_char_of_syllable(const std::u16string& syllable);
// The measure word of a syllable (zi xiang ci ge tiao zhang dian bu lun jie
// ye duan hang lie), traditional under the traditional variant; else empty.
std::u16string measure_char_of_syllable(const TkxEngineConfig& mode, const std::u16string& syllable);

}  // namespace kx
