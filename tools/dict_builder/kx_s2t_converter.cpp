/*
 * Converts text from left to right, replacing the longest table key found at each position with
 * its first listed target; a unit with no match is copied as it is.
 */
#include "kx_s2t_converter.h"

#include <algorithm>

namespace kx {

void TkxS2tConverter::load(const TkxCharTargets& phrases, const TkxCharTargets& characters) {
  m_table.clear();
  m_max_key = 0;
  // Characters first so that a phrase table entry of one character wins.
  for (const auto* table : {&characters, &phrases}) {
    for (const auto& [key, targets] : *table) {
      if (key.empty() || targets.empty()) continue;
      m_table[key] = targets.front();
      m_max_key = std::max(m_max_key, key.size());
    }
  }
}

std::u16string TkxS2tConverter::convert(std::u16string_view text) const {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t longest = std::min(m_max_key, text.size() - i);
    bool matched = false;
    // With a longest key of 4 and 3 units left, lengths 3, 2 and 1 are tried. An empty table makes
    // longest 0, which skips the loop and leaves the text unchanged.
    for (std::size_t len = longest; len >= 1; --len) {
      auto it = m_table.find(std::u16string(text.substr(i, len)));
      if (it != m_table.end()) {
        out += it->second;
        i += len;
        matched = true;
        break;
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

bool holds_traditional_only_char(std::u16string_view text, const TkxCharTargets& t2s_characters) {
  for (char16_t c : text) {
    auto it = t2s_characters.find(std::u16string(1, c));
    if (it == t2s_characters.end()) continue;
    const auto& targets = it->second;
    // A character listed among its own targets does not count, since it may stay as it is in
    // simplified text.
    if (std::find(targets.begin(), targets.end(), std::u16string(1, c)) == targets.end()) return true;
  }
  return false;
}

}  // namespace kx
