#pragma once
// Text helpers with the system's fixed semantics: trimming drops UTF-16 units
// up to U+0020, case folding touches the ASCII letters only, lengths count
// UTF-16 units unless named otherwise.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The part of s that trim keeps, as a view into s (no copy).
constexpr std::u16string_view trim_view(std::u16string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}
std::u16string trim(std::u16string_view s);
// What trim keeps of s, as s itself when there is nothing to drop (no copy)
// and else as the trimmed copy put in spare; the result lives as long as
// both s, unchanged, and spare.
const std::u16string& trimmed(const std::u16string& s, std::u16string& spare);
std::u16string trim_left(std::u16string_view s);
std::u16string trim_right(std::u16string_view s);
std::string trim8(std::string_view s);

constexpr char16_t ascii_lower_char(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }
constexpr char16_t ascii_upper_char(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
std::u16string ascii_lower(std::u16string_view s);
// ascii_lower(trim(s)): a key as it is compared.
inline std::u16string trimmed_ascii_lower(std::u16string_view s) { return ascii_lower(trim_view(s)); }
// Appends ascii_lower(s) to out without making the lowered copy.
void append_ascii_lower(std::u16string& out, std::u16string_view s);
// ascii_lower(a) + sep + ascii_lower(b), spelt in one buffer.
std::u16string ascii_lower_joined(std::u16string_view a, char16_t sep, std::u16string_view b);
std::u16string ascii_upper(std::u16string_view s);
std::string ascii_lower8(std::string_view s);
bool same_text_ascii_ci(std::u16string_view a, std::u16string_view b);
bool same_text_ascii_ci8(std::string_view a, std::string_view b);
// Three-way code-unit order with the ASCII letters folded to lower case:
// negative, 0 or positive; a proper prefix comes first.
int compare_text_ascii_ci(std::u16string_view a, std::u16string_view b);

constexpr bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
constexpr bool is_ascii_lower(char16_t c) { return c >= u'a' && c <= u'z'; }
constexpr bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
// A unit of the CJK Unified Ideographs, the basic block or extension A
// (U+4E00..U+9FFF, U+3400..U+4DBF).
constexpr bool is_cjk_ideograph_unit(char16_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
}

// Characters of a text with a surrogate pair counted once.
int count_text_units(std::u16string_view s);
// The text cut into its characters, a surrogate pair kept whole.
std::vector<std::u16string> split_text_units(std::u16string_view s);

// Splits at every occurrence of the separator; keeps empty pieces.
std::vector<std::u16string> split_text(std::u16string_view s, char16_t sep);
std::u16string join_text(const std::vector<std::u16string>& parts, std::u16string_view sep);
bool starts_with(std::u16string_view s, std::u16string_view prefix);
// prefix begins s, ASCII case ignored.
bool starts_with_ci(std::u16string_view s, std::u16string_view prefix);
bool ends_with(std::u16string_view s, std::u16string_view suffix);

// Delphi Round: half to even.
std::int64_t round_half_even(double v);
// Delphi div: truncation toward zero (C++ '/' already does this for integers).
constexpr std::int64_t int_div(std::int64_t a, std::int64_t b) { return a / b; }
// Delphi Trunc.
constexpr std::int64_t trunc_to_int(double v) { return static_cast<std::int64_t>(v); }

// Decimal text of an integer, and parsing as Delphi's StrToIntDef does
// (optional sign, decimal or $hex; surrounding blanks are not allowed).
std::u16string int_to_text(std::int64_t v);
bool try_parse_int(std::u16string_view s, std::int32_t& out);
std::int32_t parse_int_def(std::u16string_view s, std::int32_t def);

// UTF-8 <-> UTF-16 shorthands for the edges.
std::u16string u16(std::string_view utf8);
std::string u8(std::u16string_view utf16);

}  // namespace kx
