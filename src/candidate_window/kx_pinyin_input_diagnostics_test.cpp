#include "candidate_window/kx_pinyin_input_diagnostics.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

using Spans = TkxPinyinDiagnosticSpans;

TEST(PinyinInputDiagnostics, FullPinyinCases) {
  struct Case {
    const char16_t* text;
    Spans expected;
  };
  const Case cases[] = {
      {u"nihao", {}},
      {u"nihaoi", {{5, 1, pdk_invalid}}},
      {u"nihaaao", {{4, 2, pdk_repeated_vowel}}},
      {u"aaaa", {}},  // no initial before the run
      {u"wqo", {}},   // lone initials are abbreviations
      {u"iu", {{0, 2, pdk_invalid}}},
      {u"xi'an", {}},
      {u"NIHAOI", {{5, 1, pdk_invalid}}},
      {u"lü", {}},
      {u"ni3hao", {}},  // a digit: nothing at all
      {u"ni hao", {}},
      {u"", {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(compute_pinyin_diagnostics(cases[i].text, pis_full_pinyin, false), cases[i].expected) << "case " << i;
}

TEST(PinyinInputDiagnostics, QuickInputAndLongTextsAreNotExamined) {
  EXPECT_TRUE(compute_pinyin_diagnostics(u"nihaoi", pis_full_pinyin, true).empty());
  EXPECT_TRUE(compute_pinyin_diagnostics(std::u16string(1025, u'i'), pis_full_pinyin, false).empty());
  EXPECT_FALSE(compute_pinyin_diagnostics(std::u16string(1024, u'i'), pis_full_pinyin, false).empty());
}

TEST(PinyinInputDiagnostics, DoublePinyinPairsAndLoneKeys) {
  // Microsoft layout: "ni" is n+i, "hk" is hao; an odd last key stands alone.
  EXPECT_TRUE(compute_pinyin_diagnostics(u"nihk", pis_microsoft_shuangpin, false).empty());
  EXPECT_TRUE(compute_pinyin_diagnostics(u"nihkn", pis_microsoft_shuangpin, false).empty());
  EXPECT_EQ(compute_pinyin_diagnostics(u"ni;", pis_microsoft_shuangpin, false), (Spans{{2, 1, pdk_invalid}}));
  // "b" followed by "q" (biu) is no syllable's code: both keys are marked.
  EXPECT_EQ(compute_pinyin_diagnostics(u"nibq", pis_microsoft_shuangpin, false), (Spans{{2, 2, pdk_invalid}}));
  // ';' is a key of the layouts only.
  EXPECT_TRUE(compute_pinyin_diagnostics(u"ni;", pis_full_pinyin, false).empty());
}

TEST(PinyinInputDiagnostics, CheckAnswersFromItsCache) {
  TkxPinyinInputDiagnostics diagnostics;
  EXPECT_EQ(diagnostics.check(u"nihaoi", pis_full_pinyin, false), (Spans{{5, 1, pdk_invalid}}));
  EXPECT_EQ(diagnostics.check(u"nihaoi", pis_full_pinyin, false), (Spans{{5, 1, pdk_invalid}}));
  EXPECT_TRUE(diagnostics.check(u"nihaoi", pis_full_pinyin, true).empty());
  EXPECT_TRUE(diagnostics.check(u"nihao", pis_full_pinyin, false).empty());
}

}  // namespace
}  // namespace kx
