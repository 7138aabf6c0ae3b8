#pragma once
// The two halves of a UTF-16 surrogate pair: a character above U+FFFF is a
// high unit (U+D800-U+DBFF) followed by a low unit (U+DC00-U+DFFF).

#include <cstddef>
#include <string_view>

namespace kx {

constexpr bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The units the character at text[i] takes (i < text.size()): two for a high
// unit followed by a low one, else one (a lone half counts as a character).
constexpr std::size_t char_units_at(std::u16string_view text, std::size_t i) {
  return i + 1 < text.size() && is_high_surrogate(text[i]) && is_low_surrogate(text[i + 1]) ? 2 : 1;
}

// The units the character that ends at text[end - 1] takes (0 < end <=
// text.size()): two for a high unit followed by a low one, else one.
constexpr std::size_t char_units_before(std::u16string_view text, std::size_t end) {
  return end >= 2 && is_low_surrogate(text[end - 1]) && is_high_surrogate(text[end - 2]) ? 2 : 1;
}

// The text is exactly one surrogate pair (one character above U+FFFF).
constexpr bool is_surrogate_pair(std::u16string_view text) {
  return text.size() == 2 && is_high_surrogate(text[0]) && is_low_surrogate(text[1]);
}

// The code point of a high unit and the low unit after it.
constexpr char32_t code_point_of_pair(char16_t high, char16_t low) {
  return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

// The code point of the first character of text; 0 for an empty text.
constexpr char32_t first_code_point(std::u16string_view text) {
  if (text.empty()) return 0;
  return char_units_at(text, 0) == 2 ? code_point_of_pair(text[0], text[1]) : char32_t(text[0]);
}

}  // namespace kx
