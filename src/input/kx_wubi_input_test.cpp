/*
 * Pins the results of the pinyin letter tests with literal inputs, among them empty text, upper
 * case and characters outside a-z. The tables pair each text with its expected result, and a
 * failure prints the text so that the row can be found.
 */
#include "input/kx_wubi_input.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"

namespace kx {
namespace {

TEST(WubiPinyinLetters, ClassifyPinyinLetters) {
  struct Case {
    std::u16string_view text;
    int expected;
  };
  // niha is 1 because ni and ha are both complete, while nih leaves only the start of a syllable.
  // In nr the n is no vowel syllable, so the r after it is never reached and the result is 0.
  const Case cases[] = {
      {u"nihao", 1},
      {u"niha", 1},
      {u"zhuang", 1},
      {u"er", 1},
      {u"zhuangzhuang", 1},
      {u"xian", 1},
      {u"nih", 2},
      {u"womenzh", 2},
      {u"xianr", 2},
      {u"zhuan", 1},
      {u"q", 2},
      // Alone, r is no vowel syllable but it starts syllables such as ran.
      {u"r", 2},
      {u"ggg", 0},
      {u"nr", 0},
      {u"v", 0},
      {u"", 0},
      {u"Nihao", 0},
      {u"ni hao", 0},
      {u"ni'hao", 0},
      {u"nihaoq1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_pinyin_letters(c.text), c.expected) << u8(c.text);
}

TEST(WubiPinyinLetters, LooksLikePinyinFollowsTheClass) {
  EXPECT_TRUE(looks_like_pinyin(u"nihao"));
  EXPECT_TRUE(looks_like_pinyin(u"womenzh"));
  EXPECT_FALSE(looks_like_pinyin(u"ggg"));
  EXPECT_FALSE(looks_like_pinyin(u""));
}

TEST(WubiPinyinLetters, VowelTests) {
  EXPECT_TRUE(has_vowel_letter(u"bdv"));
  EXPECT_TRUE(has_vowel_letter(u"a"));
  EXPECT_FALSE(has_vowel_letter(u"bdh"));
  EXPECT_FALSE(has_vowel_letter(u"A"));
  EXPECT_FALSE(has_vowel_letter(u""));

  // The vowel test and the syllable test must both pass: r fails the first, ia the second.
  EXPECT_TRUE(is_vowel_syllable(u"er"));
  EXPECT_TRUE(is_vowel_syllable(u"lv"));
  EXPECT_FALSE(is_vowel_syllable(u"r"));
  EXPECT_FALSE(is_vowel_syllable(u"ia"));  // a final, not a syllable
}

TEST(WubiPinyinLetters, AllInitialLetters) {
  struct Case {
    std::u16string_view text;
    bool expected;
  };
  // The second row holds all 20 accepted letters, so dropping one from the set fails here.
  const Case cases[] = {
      {u"bdh", true},   {u"bcdfghjklmnpqrstwxyz", true},
      {u"bdha", false}, {u"bdv", false},
      {u"", false},     {u"BDH", false},
      {u"bd h", false},
  };
  for (const Case& c : cases) EXPECT_EQ(all_initial_letters(c.text), c.expected) << u8(c.text);
}

}  // namespace
}  // namespace kx
