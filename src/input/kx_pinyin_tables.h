#pragma once
// The pinyin syllable inventory: initials, finals, zero-initial syllables and
// the initials each final allows.
#include <array>
#include <string_view>

namespace kx {

inline constexpr int kx_pinyin_initial_count = 23;
inline constexpr int kx_pinyin_final_count = 36;
inline constexpr int kx_zero_initial_syllable_count = 13;

// The order of these tables decides the parser's tie-breaks: two-letter
// initials first, longer finals mostly first.
extern const std::array<std::u16string_view, kx_pinyin_initial_count> pinyin_initials;
extern const std::array<std::u16string_view, kx_pinyin_final_count> pinyin_finals;
// Ends with the single letter "r", a syllable for the parser and for
// is_pinyin_syllable but not an entry of pinyin_syllables().
extern const std::array<std::u16string_view, kx_zero_initial_syllable_count> zero_initial_syllables;
// Parallel to pinyin_finals: the initials allowed before each final, blank
// separated with a blank at each end (" n l j q x "); empty for "er".
extern const std::array<std::u16string_view, kx_pinyin_final_count> final_allowed_initials;

}  // namespace kx
