/*
 * Checks the variant builder against a small fixed word list instead of a dictionary. Each case
 * joins the variants of a clause into one string and compares it whole, so a missing, extra or
 * reordered variant fails the test.
 */
#include "conversion/kx_confusion_variants.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/kx_text.h"

namespace kx {
namespace {

// The two-character words of a few spans, heaviest first.
std::vector<std::u16string> fixture_span_words(const std::u16string& key) {
  static const std::map<std::u16string, std::vector<std::u16string>> words = {
      {u"qidian", {u"起点", u"七点", u"气垫"}}, {u"qilai", {u"起来"}}, {u"shiyue", {u"十月", u"是月"}}};
  auto it = words.find(key);
  // A key outside the map gives an empty list, so yihao in 十月一号 adds no numeral variant although 一
  // is a numeral.
  return it == words.end() ? std::vector<std::u16string>{} : it->second;
}

// Writes each variant as kind/group:text with a space between them. A clause without variants
// gives an empty string, which the cases for 那里, 起来 and 他们 expect.
std::string variants_of(const std::u16string& text, const std::u16string& syllables) {
  std::string joined;
  for (const TkxConfusionVariant& v : confusion_variants(text, split_text(syllables, u' '), fixture_span_words)) {
    if (!joined.empty()) joined += " ";
    joined += std::string(confusion_kind_name(v.kind)) + "/" + u8(v.group) + ":" + u8(v.text);
  }
  return joined;
}

TEST(ConfusionVariants, FunctionWordsAndNumeralsAgainstTheirHomophones) {
  struct Case {
    const char* note;
    std::u16string text, syllables;
    std::string variants;
  };
  // The order inside an expected string matters: positions run left to right, and the characters
  // of a group follow the table, so 得 lists 的 before 地.
  const Case cases[] = {
      {"every other member of a pair the syllable reads", u"他说得对", u"ta shuo de dui",
       "function word/ta 他/她:她说得对 function word/ta 他/它:它说得对 function word/de 得/的:他说的对 "
       "function word/de 得/地:他说地对"},
      {"a character of the pair under another syllable stays", u"那里", u"nei li", ""},
      {"a numeral read as the heaviest other word of its span", u"早上七点", u"zao shang qi dian",
       "numeral as word/numeral:早上起点"},
      {"a word whose numeral reading is a word too", u"新的起点", u"xin de qi dian",
       "function word/de 的/地:新地起点 function word/de 的/得:新得起点 word as numeral/numeral:新的七点"},
      {"a word with no numeral reading of its span", u"起来", u"qi lai", ""},
      {"a numeral alone before its measure word", u"七点", u"qi dian", "numeral as word/numeral:起点"},
      {"the month", u"十月一号", u"shi yue yi hao", "numeral as word/numeral:是月一号"},
      {"more characters than syllables", u"他们", u"tamen", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(variants_of(c.text, c.syllables), c.variants) << c.note;
}

}  // namespace
}  // namespace kx
