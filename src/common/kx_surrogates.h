#pragma once
// The two halves of a UTF-16 surrogate pair: a character above U+FFFF is a
// high unit (U+D800-U+DBFF) followed by a low unit (U+DC00-U+DFFF).

namespace kx {

constexpr bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace kx
