/*
 * Checks the value codecs as plain functions, without a configuration file. Most tests run a table
 * of inputs through the reading direction and then send each value through both directions to show
 * that nothing is lost. Further checks feed values just past the end of a table or range, where
 * the codecs must give their fallback. The expected texts are the stored format, so changing one
 * of them means existing files would read differently.
 */
#include "common/kx_config_keys.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"

namespace kx {
namespace {

TEST(ConfigKeys, PinyinSchemeNames) {
  struct Case {
    const char16_t* text;
    TkxPinyinInputScheme scheme;
  };
  // Covers aliases, letter case and outer blanks. The last three rows are unknown or empty and
  // give full pinyin; "xiao he" shows that blanks inside a name are not removed.
  const Case cases[] = {
      {u"FLYPY", pis_xiaohe_shuangpin},
      {u" xiaohe ", pis_xiaohe_shuangpin},
      {u"microsoft-shuangpin", pis_microsoft_shuangpin},
      {u"MSPY", pis_microsoft_shuangpin},
      {u"zrm", pis_ziranma_shuangpin},
      {u"Sogou", pis_sogou_shuangpin},
      {u"sgpy", pis_sogou_shuangpin},
      {u"zgpy", pis_ziguang_shuangpin},
      {u"pyjj-shuangpin", pis_pinyinjiajia_shuangpin},
      {u"pyjj", pis_pinyinjiajia_shuangpin},
      {u"abc-shuangpin", pis_zhinengabc_shuangpin},
      {u"ZNABC", pis_zhinengabc_shuangpin},
      {u"znabc-shuangpin", pis_zhinengabc_shuangpin},
      {u"full-pinyin", pis_full_pinyin},
      {u"quanpin", pis_full_pinyin},
      {u"", pis_full_pinyin},
      {u"xiao he", pis_full_pinyin},
  };
  for (const Case& c : cases) EXPECT_EQ(pinyin_scheme_from_text(c.text), c.scheme) << u8(c.text);
  // Relies on the schemes being numbered without gaps from 0 to the last one. The value 8 tested
  // below is the first past the end.
  for (int i = 0; i <= pis_zhinengabc_shuangpin; ++i) {
    const auto s = static_cast<TkxPinyinInputScheme>(i);
    EXPECT_EQ(pinyin_scheme_from_text(pinyin_scheme_to_text(s)), s);
  }
  EXPECT_EQ(pinyin_scheme_to_text(pis_xiaohe_shuangpin), u"xiaohe-shuangpin");
  EXPECT_EQ(pinyin_scheme_to_text(static_cast<TkxPinyinInputScheme>(8)), u"full-pinyin");
}

TEST(ConfigKeys, FuzzyRulesCodecNormalisesAndDropsUnknownRules) {
  // One input holds the awkward cases together: reversed order, an empty part, upper case, a blank
  // after the comma and an unknown name. Printing the result gives the rules in table order, z-zh
  // first.
  const TkxFuzzyPinyinRules rules = fuzzy_rules_from_text(u"an-ang;;Z-ZH, foo");
  TkxFuzzyPinyinRules expected;
  expected.include(fpr_z_zh);
  expected.include(fpr_an_ang);
  EXPECT_EQ(rules, expected);
  EXPECT_EQ(fuzzy_rules_to_text(rules), u"z-zh,an-ang");

  EXPECT_TRUE(fuzzy_rules_from_text(u"").empty());
  // Parts that are empty or hold only a blank add no rule.
  EXPECT_TRUE(fuzzy_rules_from_text(u",;, ;").empty());
  EXPECT_EQ(fuzzy_rules_to_text(TkxFuzzyPinyinRules{}), u"");

  TkxFuzzyPinyinRules all;
  for (int i = 0; i < kx_fuzzy_rule_count; ++i) all.include(static_cast<TkxFuzzyPinyinRule>(i));
  // Eleven rules fill bits 0 to 10, which is 0x07FF. The value 0xF801 used below has bit 0 and the
  // unused bits 11 to 15.
  EXPECT_EQ(all.bits, 0x07FF);
  EXPECT_EQ(fuzzy_rules_to_text(all), u"z-zh,c-ch,s-sh,l-n,f-h,r-l,an-ang,en-eng,in-ing,ian-iang,uan-uang");
  EXPECT_EQ(fuzzy_rules_from_text(fuzzy_rules_to_text(all)), all);
  // Bits above the eleven rules never print.
  EXPECT_EQ(fuzzy_rules_to_text(TkxFuzzyPinyinRules{0xF801}), u"z-zh");

  // Starts from the last rule, so that both the successful result and the reset to the first rule
  // show as a change.
  TkxFuzzyPinyinRule r = fpr_uan_uang;
  EXPECT_TRUE(fuzzy_rule_from_text(u" IAN-IANG ", r));
  EXPECT_EQ(r, fpr_ian_iang);
  EXPECT_FALSE(fuzzy_rule_from_text(u"zh-z", r));
  EXPECT_EQ(r, fpr_z_zh);
  // Rule numbers run from 0 to 10, so 11 is the first without a name.
  EXPECT_EQ(fuzzy_rule_to_text(static_cast<TkxFuzzyPinyinRule>(11)), u"");
}

TEST(ConfigKeys, AsciiSymbolsKeepPunctuationOnceInFirstOrder) {
  // The letter goes, the second @ is a repeat, and U+FF0C is a full-width comma outside ASCII, so
  // three characters remain in their first order.
  EXPECT_EQ(normalize_ascii_symbols(u"a@@#\uFF0C!"), u"@#!");
  EXPECT_EQ(normalize_ascii_symbols(u"0 9Zz\t\u00A7"), u"");
  EXPECT_EQ(normalize_ascii_symbols(u"!/:@[`{~"), u"!/:@[`{~");  // the edges of the four ranges
  const std::u16string d = kx_default_ascii_symbols;
  EXPECT_EQ(d.size(), 14u);
  EXPECT_NE(d.find(u'|'), std::u16string::npos);
  // The default set must pass through unchanged; otherwise a load would differ from the defaults
  // that were saved.
  EXPECT_EQ(normalize_ascii_symbols(d), d);
}

TEST(ConfigKeys, ColorSchemes) {
  struct Case {
    const char16_t* text;
    std::int32_t def;
    std::int32_t out;
  };
  // Numbers out of range give 0 whatever the default is: "7" with default 2 gives 0. Unknown or
  // empty text gives the default, which is itself brought into range: an empty text with default 9
  // gives 0.
  const Case cases[] = {
      {u"PINE-INK", 0, 4}, {u"indigo-night", 0, 5}, {u" celadon ", 0, 2}, {u"9", 3, 0}, {u"7", 2, 0},  {u"3", 0, 3},
      {u"unknown", 0, 0},  {u"unknown", 2, 2},      {u"", 1, 1},          {u"", 9, 0},  {u"-1", 2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(color_scheme_from_text(c.text, c.def), c.out) << u8(c.text);
  for (int i = 0; i < kx_color_scheme_count; ++i) EXPECT_EQ(color_scheme_from_text(color_scheme_to_text(i), 0), i);
  EXPECT_EQ(color_scheme_to_text(6), u"clear-white");
}

TEST(ConfigKeys, DictionaryVariantAndClamps) {
  EXPECT_EQ(dictionary_variant_from_text(u"TC"), dv_traditional);
  EXPECT_EQ(dictionary_variant_from_text(u" Traditional "), dv_traditional);
  EXPECT_EQ(dictionary_variant_from_text(u"zh-tw"), dv_simplified);
  EXPECT_EQ(dictionary_variant_to_text(dv_traditional), u"traditional");
  EXPECT_EQ(dictionary_variant_to_text(dv_simplified), u"simplified");

  // The font size goes to the nearest limit, so 19 becomes 18 and -5 becomes 7. The page sizes
  // below behave differently: anything outside 3 to 9 becomes 9, even 2 and 0.
  const std::pair<std::int32_t, std::int32_t> fonts[] = {{6, 7}, {7, 7}, {12, 12}, {18, 18}, {19, 18}, {-5, 7}};
  for (auto [in, out] : fonts) EXPECT_EQ(clamp_candidate_font_size(in), out) << in;
  const std::pair<std::int32_t, std::int32_t> pages[] = {{12, 9}, {2, 9}, {3, 3}, {5, 5}, {9, 9}, {10, 9}, {0, 9}};
  for (auto [in, out] : pages) EXPECT_EQ(normalize_candidate_page_size(in), out) << in;
}

TEST(ConfigKeys, FontNameTests) {
  struct Case {
    std::u16string text;
    bool mojibake;
    bool sane;
    bool ascii;
  };
  // The three answers are independent. "Font?" is sane and ASCII yet counts as damaged, while two
  // of the three damaged bytes alone are not recognised as damage but fail the sanity test. The
  // code points at the edges, such as U+33FF and U+3400, fix the limits of the accepted ranges.
  const Case cases[] = {
      {u"Microsoft YaHei UI", false, true, true},
      {u"微软雅黑", false, true, false},
      {u"Font?", true, true, true},
      {u"\uFFFD", true, false, false},
      {u"x\u00EF\u00BF\u00BDy", true, false, false},
      {u"\u00EF\u00BF", false, false, false},
      {u"   ", false, false, true},
      {u"", false, false, true},
      {u"Tab\tName", false, false, true},
      {u"\uF900\uFAFF", false, true, false},
      {u"\u3400\u9FFF", false, true, false},
      {u"\u33FF", false, false, false},
      {u"~", false, true, true},
      {u"\u007F", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_mojibake(c.text), c.mojibake) << u8(c.text);
    EXPECT_EQ(is_sane_font_name(c.text), c.sane) << u8(c.text);
    EXPECT_EQ(is_ascii_text(c.text), c.ascii) << u8(c.text);
  }
}

}  // namespace
}  // namespace kx
