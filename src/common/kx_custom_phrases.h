#pragma once
// Custom phrases: a short code of letters that expands to a stored text. The
// list is kept in the configuration file as a compact JSON array of
// [shortcut, text] pairs.
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"

namespace kx {

inline constexpr int kx_custom_phrase_max_shortcut_length = 32;
inline constexpr int kx_custom_phrase_max_text_length = 4096;  // UTF-16 units
inline constexpr int kx_custom_phrase_max_count = 1024;
inline constexpr int kx_custom_phrase_display_length = 120;  // UTF-16 units

// Trimmed and ASCII-lowered shortcut of 1..32 letters a-z; empty text when the
// input is not a valid shortcut.
std::u16string normalize_custom_phrase_shortcut(std::u16string_view text);

// Not blank, at most 4096 units as given, no control character other than
// tab, line feed and carriage return.
bool is_valid_custom_phrase_text(std::u16string_view text);

// Same length and, position by position, equal shortcuts and texts (case-sensitive).
bool custom_phrases_equal(const std::vector<TkxCustomPhrase>& a, const std::vector<TkxCustomPhrase>& b);

// Compact JSON; every character above U+007F is written as a \u escape.
std::u16string custom_phrases_to_json(const std::vector<TkxCustomPhrase>& phrases);

// Never throws. A blank text is an empty list (true). Any fault in the JSON or
// in any one phrase gives false with phrases left empty.
bool custom_phrases_from_json(std::u16string_view text, std::vector<TkxCustomPhrase>& phrases);

// At most 120 units (no surrogate pair split) with "..." appended when cut;
// tabs and line breaks shown as blanks.
std::u16string custom_phrase_display_text(std::u16string_view text);

}  // namespace kx
