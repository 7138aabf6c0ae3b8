/*
 * Decides how a run of typed letters can be read as pinyin, using the parser's syllable and prefix
 * tests. classify_pinyin_letters does the work with a left-to-right table of reachable split
 * points, and looks_like_pinyin reduces its class to yes or no. Nothing is kept between calls.
 */
#include "input/kx_wubi_input.h"

#include <algorithm>
#include <vector>

#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// The longest syllables (zhuang, chuang, shuang) have six letters.
constexpr std::size_t kMaxPieceLetters = 6;

}  // namespace

bool has_vowel_letter(std::u16string_view text) { return text.find_first_of(u"aeiouv") != std::u16string_view::npos; }

bool is_vowel_syllable(std::u16string_view text) { return has_vowel_letter(text) && is_pinyin_syllable(text); }

int classify_pinyin_letters(std::u16string_view text) {
  const std::size_t n = text.size();
  if (n == 0) return 0;
  if (!std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'a' && c <= u'z'; })) return 0;

  // reach[j]: the first j letters split into complete syllables.
  std::vector<bool> reach(n + 1, false);
  // The empty prefix counts as split, which gives the loop a start. For nihao, reach[2] follows
  // from ni and reach[5] from hao.
  reach[0] = true;
  for (std::size_t j = 0; j < n; ++j) {
    if (!reach[j]) continue;
    for (std::size_t len = 1; len <= kMaxPieceLetters && j + len <= n; ++len) {
      if (is_vowel_syllable(text.substr(j, len))) reach[j + len] = true;
    }
  }
  if (reach[n]) return 1;
  // The tail must begin where a complete split ends: womenzh reaches 5 and leaves zh, giving 2.
  for (std::size_t k = 0; k < n; ++k) {
    if (reach[k] && n - k <= kMaxPieceLetters && is_pinyin_syllable_prefix(text.substr(k))) return 2;
  }
  return 0;
}

bool looks_like_pinyin(std::u16string_view text) { return classify_pinyin_letters(text) != 0; }

bool all_initial_letters(std::u16string_view text) {
  return !text.empty() && text.find_first_not_of(u"bcdfghjklmnpqrstwxyz") == std::u16string_view::npos;
}

}  // namespace kx
