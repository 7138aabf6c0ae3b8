/*
 * Trims, folds, compares, cuts, joins and parses UTF-16 text, with a few byte-string counterparts.
 * Functions that produce text return new strings, except that trimmed may hand back its argument
 * and append_ascii_lower writes into the caller's buffer. Lowering and the case-blind comparisons
 * fold by the same ASCII rule, so they agree on which texts are equal. Counting and cutting into
 * characters advance by char_units_at, while splitting, prefix tests and ordering work on single
 * units.
 */
#include "common/kx_text.h"

#include <algorithm>
#include <cmath>

#include "common/kx_surrogates.h"
#include "platform/kx_text_codec.h"

namespace kx {

// One pass and one copy: the trimmed part is found before anything is copied.
std::u16string trim(std::u16string_view s) { return std::u16string(trim_view(s)); }

// trim_view only narrows s, so equal lengths mean that nothing was dropped and s itself can be
// returned. Otherwise the old content of spare is overwritten.
const std::u16string& trimmed(const std::u16string& s, std::u16string& spare) {
  const std::u16string_view kept = trim_view(s);
  if (kept.size() == s.size()) return s;
  spare.assign(kept);
  return spare;
}

std::u16string trim_left(std::u16string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] <= u' ') ++i;
  return std::u16string(s.substr(i));
}

std::u16string trim_right(std::u16string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] <= u' ') --n;
  return std::u16string(s.substr(0, n));
}

// The casts matter where char is signed: bytes from 0x80 up would then compare as negative, hence
// below the space, and UTF-8 text would be eaten away from its ends.
std::string trim8(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::u16string ascii_lower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ascii_lower_char(c);
  return r;
}

void append_ascii_lower(std::u16string& out, std::u16string_view s) {
  // Marks where the new part starts, so text already in out keeps its case.
  const std::size_t at = out.size();
  out.append(s);
  for (std::size_t i = at; i < out.size(); ++i) out[i] = ascii_lower_char(out[i]);
}

std::u16string ascii_lower_joined(std::u16string_view a, char16_t sep, std::u16string_view b) {
  std::u16string key;
  key.reserve(a.size() + 1 + b.size());
  append_ascii_lower(key, a);
  key += sep;
  append_ascii_lower(key, b);
  return key;
}

std::u16string ascii_upper(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ascii_upper_char(c);
  return r;
}

// The bytes of multi-byte UTF-8 characters are 0x80 or above, outside A to Z, so they pass through
// unchanged.
std::string ascii_lower8(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool same_text_ascii_ci(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  return true;
}

int compare_text_ascii_ci(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ca = ascii_lower_char(a[i]);
    const char16_t cb = ascii_lower_char(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // The shared length is equal once folded, so the lengths decide: "ab" comes before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool same_text_ascii_ci8(std::string_view a, std::string_view b) { return ascii_lower8(a) == ascii_lower8(b); }

int count_text_units(std::u16string_view s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); i += char_units_at(s, i)) ++n;
  return n;
}

std::vector<std::u16string> split_text_units(std::u16string_view s) {
  std::vector<std::u16string> units;
  // An upper bound, since a character takes at least one unit; each pair leaves one place unused.
  units.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = char_units_at(s, i);
    units.emplace_back(s.substr(i, n));
    i += n;
  }
  return units;
}

std::vector<std::u16string> split_text(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  // i runs one past the last unit so that the end closes the final piece as a separator would. An
  // empty text therefore gives one empty piece, not none.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::u16string join_text(const std::vector<std::u16string>& parts, std::u16string_view sep) {
  std::u16string r;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) r += sep;
    r += parts[i];
  }
  return r;
}

bool starts_with(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool starts_with_ci(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && same_text_ascii_ci(s.substr(0, prefix.size()), prefix);
}

bool ends_with(std::u16string_view s, std::u16string_view suffix) {
  // The length test must come first: with a longer suffix the subtraction would wrap round and
  // substr would throw.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// nearbyint follows the current floating-point rounding mode. Half to even is the default mode, so
// the result relies on nobody having changed it.
std::int64_t round_half_even(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }

std::u16string int_to_text(std::int64_t v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// out is written only on success. The magnitude is gathered in 64 bits, so a value past the 32-bit
// range is noticed before it is narrowed.
bool try_parse_int(std::u16string_view s, std::int32_t& out) {
  if (s.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == u'-' || s[0] == u'+') {
    neg = s[0] == u'-';
    i = 1;
  }
  if (i >= s.size()) return false;
  std::int64_t v = 0;
  if (s[i] == u'$' || ((s[i] == u'0') && i + 1 < s.size() && (s[i + 1] == u'x' || s[i + 1] == u'X'))) {
    i += s[i] == u'$' ? 1 : 2;
    if (i >= s.size()) return false;
    for (; i < s.size(); ++i) {
      char16_t c = s[i];
      int d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        return false;
      v = v * 16 + d;
      // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
      if (v > 0xFFFFFFFFLL) return false;
    }
    // Without a minus, eight hex digits are read as a 32-bit pattern: $FFFFFFFF gives -1 and
    // $80000000 gives the smallest value.
    if (!neg && v > 0x7FFFFFFF) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  } else {
    for (; i < s.size(); ++i) {
      if (!is_ascii_digit(s[i])) return false;
      v = v * 10 + (s[i] - u'0');
      // One more than the largest positive value is let through here because -2147483648 needs
      // that magnitude; the test after the loop rejects it when there is no minus.
      if (v > 2147483648LL) return false;
    }
    if (!neg && v > 2147483647LL) return false;
  }
  out = static_cast<std::int32_t>(neg ? -v : v);
  return true;
}

std::int32_t parse_int_def(std::u16string_view s, std::int32_t def) {
  // Has no value until parsing succeeds, and is read only in that case.
  std::int32_t v;
  return try_parse_int(s, v) ? v : def;
}

std::u16string u16(std::string_view utf8) { return utf8_to_utf16(utf8); }
std::string u8(std::u16string_view utf16) { return utf16_to_utf8(utf16); }

}  // namespace kx
