/*
 * Turns source readings into syllable lists, the joined pinyin text and abbreviation keys.
 * split_source_reading normalizes and checks each syllable, and one unknown syllable rejects the
 * whole reading; the other two functions take such a list and do not check it against the
 * inventory again.
 */
#include "kx_builder_pinyin.h"

#include <algorithm>
#include <set>

#include "common/kx_text.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

namespace {

bool is_inventory_syllable(std::u16string_view s) {
  const auto& all = pinyin_syllables();
  return std::find(all.begin(), all.end(), s) != all.end();
}

std::u16string normalize_syllable(std::u16string_view raw) {
  std::u16string s = ascii_lower(raw);
  // Matches only a whole syllable r; an r inside or at the start of a longer one stays.
  if (s == u"r") return u"er";
  // u-umlaut written as u: or the character itself.
  std::u16string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\u00fc') {
      out += u'v';
    } else if (s[i] == u'u' && i + 1 < s.size() && s[i + 1] == u':') {
      out += u'v';
      // Skips the colon as well, so lu:e becomes lve.
      ++i;
    } else {
      out += s[i];
    }
  }
  if (out == u"lue" || out == u"nue") out = out.substr(0, 1) + u"ve";
  return out;
}

}  // namespace

std::vector<std::u16string> split_source_reading(std::u16string_view reading) {
  std::vector<std::u16string> syllables;
  std::u16string current;
  auto flush = [&]() -> bool {
    // An empty piece is no error, so doubled, leading or trailing separators are harmless.
    if (current.empty()) return true;
    std::u16string s = normalize_syllable(current);
    current.clear();
    if (!is_inventory_syllable(s)) return false;
    syllables.push_back(std::move(s));
    return true;
  };
  for (char16_t c : reading) {
    if (c == u'\'' || c == u' ' || c == u'\t') {
      if (!flush()) return {};
    } else {
      current += c;
    }
  }
  // The last syllable has no separator after it and needs its own flush.
  if (!flush()) return {};
  return syllables;
}

std::u16string base_pinyin_form(const std::vector<std::u16string>& syllables) {
  std::u16string out;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    const std::u16string& s = syllables[i];
    // Without the mark xi + an would read xian, the same letters as the single syllable.
    if (i > 0 && !s.empty() && (s[0] == u'a' || s[0] == u'o' || s[0] == u'e')) out += u'\'';
    out += s;
  }
  return out;
}

std::vector<std::u16string> jianpin_variants(const std::vector<std::u16string>& syllables) {
  if (syllables.empty()) return {};
  std::vector<std::u16string> short_forms;
  std::vector<std::u16string> long_forms;
  int retroflex = 0;
  for (const auto& s : syllables) {
    if (s.empty()) return {};
    std::u16string letter(1, s[0]);
    bool digraph = s.size() >= 2 && s[1] == u'h' && (s[0] == u'z' || s[0] == u'c' || s[0] == u's');
    short_forms.push_back(letter);
    long_forms.push_back(digraph ? s.substr(0, 2) : letter);
    if (digraph) ++retroflex;
  }
  std::vector<std::u16string> result;
  std::set<std::u16string> seen;
  auto add = [&](std::u16string key) {
    if (seen.insert(key).second) result.push_back(std::move(key));
  };
  // Four such initials give at most 2^4 = 16 keys; a fifth would double that.
  if (retroflex > 4) {
    add(join_text(short_forms, u""));
    add(join_text(long_forms, u""));
    return result;
  }
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < syllables.size(); ++i)
    if (short_forms[i] != long_forms[i]) positions.push_back(i);
  // Bit b of the mask picks the long form at positions[b]. Mask 0 is all short and comes first:
  // zhong shan gives zs, zhs, zsh, zhsh.
  for (unsigned mask = 0; mask < (1u << positions.size()); ++mask) {
    std::vector<std::u16string> parts = short_forms;
    for (std::size_t b = 0; b < positions.size(); ++b)
      if (mask & (1u << b)) parts[positions[b]] = long_forms[positions[b]];
    add(join_text(parts, u""));
  }
  return result;
}

}  // namespace kx
