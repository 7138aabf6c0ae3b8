#pragma once
// The pinyin form of base rows and the abbreviation keys derived from it.
//
// Base rows store lower-case letters with u-umlaut written v after l and n
// (u after j, q, x, y), and an apostrophe only before a non-first syllable
// that begins with a, o or e: zhongguo, xi'an, fang'an, tian'anmen, hua'er.
// The lookups compare letter keys, and the apostrophe keeps the spellings
// apart whose letters alone would cut otherwise.
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Cuts a source reading into syllables. The syllables may be separated by
// apostrophes or blanks; each is lower-cased, lue/nue become lve/nve, a lone
// r (erhua) becomes er. Empty when any syllable is not in the inventory.
std::vector<std::u16string> split_source_reading(std::u16string_view reading);

// Joins syllables in the stored form described above.
std::u16string base_pinyin_form(const std::vector<std::u16string>& syllables);

// Every abbreviation key of the syllables: one letter per syllable, where a
// zh, ch or sh initial may also be written whole (zhongguo: zg and zhg).
// Words with more than four such initials get only the all-short and the
// all-long key, so a long word cannot flood the table.
std::vector<std::u16string> jianpin_variants(const std::vector<std::u16string>& syllables);

}  // namespace kx
