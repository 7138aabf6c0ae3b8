#pragma once
// The first-syllable character partial: for compositions of several
// syllables the first page offers the first syllable alone as one character,
// preferring the character the surrounding text makes likely (a measure word
// after a numeral, the head of a user word, a reduplication or a runtime
// pattern, the demonstrative before a measure syllable).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Exactly one character of the measure set (traditional forms for dv_traditional).
bool is_measure_char(const TkxEngineConfig& mode, std::u16string_view text);
// Exactly one character of the numeral set (numbers, 这, 那, 每, 各 ...).
bool is_numeral_char(const TkxEngineConfig& mode, std::u16string_view text);

// The single character just before the composition: the recent partial
// prefix, else the last confirmed segment, else the last character of the
// confirmed text.
bool get_left_context_char(TkxCandidateBuildContext& ctx, std::u16string& character);
// Bonus of a measure head character after the left context; 0 when nothing applies.
std::int32_t numeral_measure_context_bonus(TkxCandidateBuildContext& ctx, const std::u16string& head_character);

// A preferred head-character partial; sets or clears ctx.numeral_measure_used.
bool build_measure_aware_head_partial(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                      TkxCandidate& candidate);
// The fallback: the demonstrative head, else the best single character.
bool build_first_syllable_char_partial(TkxCandidateBuildContext& ctx, TkxCandidate& candidate);
// Makes one first-syllable character partial present at its early slot.
void place_first_syllable_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
