/*
 * Checks the double-pinyin decoder against fixed expectations in three stages: the syllable list
 * and the code tables built from it, the spellings of syllables under the seven layouts, and the
 * decoding of raw keys into units and text. The layers are also checked against one another:
 * tables against spellings, main-code helpers against the full code lists, and canonical text
 * against the pinyin parser. Strings are converted to narrow ones before most comparisons, so that
 * a failure prints readable text. The tests share only constants and small helpers and do not
 * depend on running order.
 */
#include "input/kx_shuangpin_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// Short names keep the case tables below narrow. They stand in the column order of the layout key
// tables, so column n of a data row belongs to the n-th name here.
constexpr TkxPinyinInputScheme kMs = pis_microsoft_shuangpin;
constexpr TkxPinyinInputScheme kXh = pis_xiaohe_shuangpin;
constexpr TkxPinyinInputScheme kZrm = pis_ziranma_shuangpin;
constexpr TkxPinyinInputScheme kSg = pis_sogou_shuangpin;
constexpr TkxPinyinInputScheme kZg = pis_ziguang_shuangpin;
constexpr TkxPinyinInputScheme kJj = pis_pinyinjiajia_shuangpin;
constexpr TkxPinyinInputScheme kAbc = pis_zhinengabc_shuangpin;
// Full pinyin is left out, since loops over this array expect a filled table and at least one code
// per syllable.
constexpr TkxPinyinInputScheme kLayouts[] = {kMs, kXh, kZrm, kSg, kZg, kJj, kAbc};

std::vector<std::string> to8(const std::vector<std::u16string>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(u8(s));
  return out;
}

// Keeps the order of the units, so comparing the result with a list checks their number and
// sequence as well as their text.
std::vector<std::string> unit_pinyins(const TkxShuangpinDecodeResult& r) {
  std::vector<std::string> out;
  for (const auto& unit : r.units) out.push_back(u8(unit.pinyin));
  return out;
}

// Runs of blanks give no empty words, and an empty string gives an empty list. The decoding cases
// rely on that: "" as expected units means that no unit may come out.
std::vector<std::string> split8(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  // The last word has no blank after it, so the loop has not stored it yet.
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// ---------------------------------------------------------------------------
// Syllable list and table sizes

TEST(ShuangpinSyllables, ListIsTheParserInventoryWithTheDecoderSpellings) {
  const auto& list = shuangpin_syllables();
  ASSERT_EQ(list.size(), 415u);
  EXPECT_EQ(u8(list.front()), "a");
  EXPECT_EQ(u8(list.back()), "zuo");
  // Sorted order and the set size on the next line together prove a strictly ascending list:
  // sorting alone would let equal neighbours through.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  EXPECT_EQ(std::set<std::u16string>(list.begin(), list.end()).size(), list.size());

  // Spellings the parser may know but the decoder's list leaves out. Several have a counterpart
  // there under another spelling: lve for lue, nve for nue, ju for jv, xuan for xvan.
  const std::set<std::string> removed = {"zhei", "chei", "tei",  "kei", "cei", "sei", "lue",  "nue",
                                         "lvan", "lvn",  "nvan", "nvn", "jv",  "jve", "jvan", "jvn",
                                         "qv",   "qve",  "qvan", "qvn", "xv",  "xve", "xvan", "xvn"};
  // Syllables without a vowel that the decoder lists in addition. They go into a set, so one that
  // the parser inventory already held would not count twice.
  const std::set<std::string> added = {"hm", "m", "n", "ng", "r"};
  std::set<std::string> expected;
  for (const auto& s : pinyin_syllables()) {
    if (!removed.count(u8(s))) expected.insert(u8(s));
  }
  expected.insert(added.begin(), added.end());
  const auto got = to8(list);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);

  // A copy, not a view on the shared list.
  auto copy = pinyin_syllable_list();
  EXPECT_EQ(copy, list);
  copy.clear();
  EXPECT_EQ(shuangpin_syllables().size(), 415u);
}

TEST(ShuangpinTables, SizesPerLayout) {
  // The size is the number of distinct codes, not of syllables. Ziguang: 415 main codes plus 4
  // alternatives of the ju/jv kind make 419; lo, ng and hm are each claimed by two syllables,
  // which leaves 416. Microsoft exceeds Sogou by 6, one extra v code for each of jue, lve, nve,
  // que, xue and yue. A changed key or syllable usually shifts these numbers, so work them out
  // again rather than copying the new result.
  const struct {
    TkxPinyinInputScheme scheme;
    std::size_t size;
  } cases[] = {{kMs, 435}, {kXh, 423}, {kZrm, 423}, {kSg, 429}, {kZg, 416}, {kJj, 429}, {kAbc, 416}};
  for (const auto& c : cases) {
    EXPECT_EQ(shuangpin_code_table(c.scheme).size(), c.size) << "layout " << int(c.scheme);
  }
  // Full pinyin and ordinal 8, just past the last layout, must both give an empty table rather
  // than fail.
  EXPECT_TRUE(shuangpin_code_table(pis_full_pinyin).empty());
  EXPECT_TRUE(shuangpin_code_table(static_cast<TkxPinyinInputScheme>(8)).empty());
}

// Where two syllables share a code, the longer one keeps it.
TEST(ShuangpinTables, SharedCodesGoToTheLongerSyllable) {
  // The winner depends on what the second key means in the layout. On ng, the g key is eng for
  // Microsoft (neng), iang for Ziguang (niang) and ang for Jiajia (nang), each longer than the
  // bare ng. On hm, the m key is un for Ziguang (hun) and ui for ABC (hui); under Microsoft it is
  // ian, and as hian is no syllable, hm keeps its code. The o key is uo in all seven layouts, so
  // lo goes to luo throughout.
  const struct {
    TkxPinyinInputScheme scheme;
    const char16_t* code;
    const char* syllable;
  } cases[] = {
      {kMs, u"lo", "luo"},  {kXh, u"lo", "luo"},   {kZrm, u"lo", "luo"},  {kSg, u"lo", "luo"},  {kZg, u"lo", "luo"},
      {kJj, u"lo", "luo"},  {kAbc, u"lo", "luo"},  {kMs, u"ng", "neng"},  {kXh, u"ng", "neng"}, {kZrm, u"ng", "neng"},
      {kSg, u"ng", "neng"}, {kAbc, u"ng", "neng"}, {kZg, u"ng", "niang"}, {kJj, u"ng", "nang"}, {kZg, u"hm", "hun"},
      {kAbc, u"hm", "hui"}, {kMs, u"hm", "hm"},    {kXh, u"hm", "hm"},    {kZrm, u"hm", "hm"},  {kSg, u"hm", "hm"},
      {kJj, u"hm", "hm"},
  };
  for (const auto& c : cases) {
    const auto& map = shuangpin_code_table(c.scheme);
    auto it = map.find(c.code);
    // A fatal assertion, because the next line dereferences the iterator and must not run on
    // end().
    ASSERT_NE(it, map.end()) << "layout " << int(c.scheme) << " code " << u8(c.code);
    EXPECT_EQ(u8(it->second), c.syllable) << "layout " << int(c.scheme) << " code " << u8(c.code);
  }
}

// Every stored code is one the syllable is spelled with, and every code of
// every syllable is stored, for it or for a longer syllable.
TEST(ShuangpinTables, TablesAgreeWithTheSpellings) {
  for (auto scheme : kLayouts) {
    const auto& map = shuangpin_code_table(scheme);
    // First direction, from table to spelling: it would catch an entry stored under a code that
    // its syllable is not spelled with.
    for (const auto& [code, syllable] : map) {
      const auto codes = shuangpin_codes_for_syllable(scheme, syllable);
      EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end())
          << "layout " << int(scheme) << " code " << u8(code) << " syllable " << u8(syllable);
    }
    // Second direction, from spelling to table: it would catch a code that was dropped, or one
    // that went to the wrong syllable.
    for (const auto& syllable : shuangpin_syllables()) {
      const auto codes = shuangpin_codes_for_syllable(scheme, syllable);
      ASSERT_FALSE(codes.empty()) << "layout " << int(scheme) << " syllable " << u8(syllable);
      for (const auto& code : codes) {
        EXPECT_GE(code.size(), 1u);
        EXPECT_LE(code.size(), 2u);
        auto it = map.find(code);
        ASSERT_NE(it, map.end()) << "layout " << int(scheme) << " code " << u8(code);
        if (it->second != syllable) {
          // Strictly greater, so two syllables of equal length on one code fail the test: length
          // could not decide between them. An allowed loss is lo with 2 letters against luo with
          // 3.
          EXPECT_GT(it->second.size(), syllable.size())
              << "layout " << int(scheme) << " code " << u8(code) << " lost by " << u8(syllable);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Key spellings, one table of syllables per layout

struct TkxCodeCase {
  // One syllable with its complete code list. The order counts, since the first code is the main
  // one.
  const char16_t* syllable;
  const char* codes;  // blank-separated, in order
};

// Compares whole lists, so a surplus alternative or a swapped order fails just like a wrong key.
// The expectation is not fatal, and one run reports each wrong syllable of a layout.
void expect_codes(TkxPinyinInputScheme scheme, std::initializer_list<TkxCodeCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(to8(shuangpin_codes_for_syllable(scheme, c.syllable)), split8(c.codes))
        << "layout " << int(scheme) << " syllable " << u8(c.syllable);
  }
}

// A code is the key of the initial plus the key of the final: zhuang is v for zh and d for uang,
// hence vd. The vowel v sits on the y key, so nv is spelled ny, which leaves the pair nv free as
// the second code of nve.
TEST(ShuangpinCodes, Microsoft) {
  expect_codes(kMs, {{u"zhuang", "vd"}, {u"chi", "ii"},    {u"shi", "ui"},  {u"jiong", "js"},  {u"kuai", "ky"},
                     {u"ming", "m;"},   {u"gei", "gz"},    {u"xiao", "xc"}, {u"lve", "lt lv"}, {u"nve", "nt nv"},
                     {u"xue", "xt xv"}, {u"yue", "yt yv"}, {u"nv", "ny"},   {u"ju", "ju jy"},  {u"yu", "yu yy"},
                     {u"a", "aa oa"},   {u"er", "er or"},  {u"o", "o oo"},  {u"ou", "ou ob"},  {u"eng", "eg og"},
                     {u"hm", "hm"},     {u"n", "n"},       {u"ng", "ng"},   {u"r", "r"},       {u"wen", "wf"},
                     {u"chuang", "id"}, {u"sun", "sp"},    {u"lia", "lw"}});
}

// Here v has its own key, so the pair nv is the syllable nv, while in the Microsoft layout it is
// nve. Two-letter syllables without an initial, such as ai and ou, take their own letters as the
// main code; the form with the final's key, ad or oz, comes second.
TEST(ShuangpinCodes, Xiaohe) {
  expect_codes(kXh, {{u"zhuang", "vl"}, {u"qiong", "qs"}, {u"kuai", "kk"}, {u"ming", "mk"},  {u"xiao", "xn"},
                     {u"xian", "xm"},   {u"lve", "lt"},   {u"nv", "nv"},   {u"qu", "qu qv"}, {u"yu", "yu yv"},
                     {u"ai", "ai ad"},  {u"ang", "ah"},   {u"o", "oo"},    {u"ou", "ou oz"}, {u"ei", "ei ew"},
                     {u"pie", "pp"},    {u"jun", "jy"},   {u"dou", "dz"},  {u"gua", "gx"},   {u"m", "m"}});
}

// One key may carry two finals as long as no initial takes both. The y key is ing in ming (my) and
// uai in kuai (ky); neither muai nor king is in the syllable list.
TEST(ShuangpinCodes, Ziranma) {
  expect_codes(kZrm, {{u"chuang", "id"},
                      {u"ming", "my"},
                      {u"kuai", "ky"},
                      {u"ai", "ai al"},
                      {u"ei", "ei ez"},
                      {u"ou", "ou ob"},
                      {u"o", "oo"},
                      {u"xu", "xu xv"},
                      {u"nve", "nt"},
                      {u"lv", "lv"},
                      {u"ying", "yy"},
                      {u"yu", "yu yv"},
                      {u"an", "an aj"},
                      {u"ao", "ao ak"},
                      {u"en", "en ef"},
                      {u"zhuai", "vy"}});
}

TEST(ShuangpinCodes, Sogou) {
  expect_codes(kSg, {{u"ming", "m;"},
                     {u"lve", "lt"},
                     {u"xue", "xt"},
                     {u"nv", "ny"},
                     {u"yu", "yu yy"},
                     {u"a", "aa oa"},
                     {u"er", "er or"},
                     {u"o", "o oo"},
                     {u"shuang", "ud"},
                     {u"ou", "ou ob"},
                     {u"jiong", "js"}});
  // Apart from the t/v alternative, Sogou spells every syllable as Microsoft.
  for (const auto& syllable : shuangpin_syllables()) {
    // The main codes have to be equal for the whole list; the lines below then compare the
    // alternatives.
    EXPECT_EQ(sogou_shuangpin_code(syllable), microsoft_shuangpin_code(syllable));
    auto ms = shuangpin_codes_for_syllable(kMs, syllable);
    const auto sg = shuangpin_codes_for_syllable(kSg, syllable);
    // Drops the one permitted difference. For xue, Microsoft gives xt and xv and Sogou only xt, so
    // xv is removed before comparing. With lists of equal length nothing is removed, and another
    // kind of extra code stays in and fails the comparison.
    if (ms.size() == sg.size() + 1 && ms.back().size() == 2 && ms.back()[1] == u'v') ms.pop_back();
    EXPECT_EQ(sg, ms) << u8(syllable);
  }
}

// The initials zh, ch and sh sit on u, a and i, so zhuang is ug, chang is as and shi is ii. Since
// a as first key means ch, syllables without an initial start with o: a is oa, ou is oz. Both hun
// and hm are spelled hm here; sharing is settled in the code table, not in the spelling.
TEST(ShuangpinCodes, Ziguang) {
  expect_codes(kZg, {{u"zhuang", "ug"},
                     {u"chang", "as"},
                     {u"shi", "ii"},
                     {u"a", "oa"},
                     {u"ou", "oz"},
                     {u"o", "oo"},
                     {u"ei", "ok"},
                     {u"er", "oj"},
                     {u"xiong", "xh"},
                     {u"ting", "t;"},
                     {u"lve", "ln"},
                     {u"hun", "hm"},
                     {u"hm", "hm"},
                     {u"ju", "ju jv"},
                     {u"qiu", "qj"},
                     {u"dai", "dp"},
                     {u"zhui", "un"},
                     {u"beng", "bt"}});
}

// Sh and ch are on i and u, the reverse of Microsoft, so shi is ii and chi is ui. The r key is en
// and the q key is er, so the pair er spells en and the syllable er needs eq or oq.
TEST(ShuangpinCodes, PinyinJiajia) {
  expect_codes(kJj, {{u"zhuang", "vh"},
                     {u"chuang", "uh"},
                     {u"shi", "ii"},
                     {u"chi", "ui"},
                     {u"ming", "mq"},
                     {u"nang", "ng"},
                     {u"eng", "et ot"},
                     {u"en", "er or"},
                     {u"er", "eq oq"},
                     {u"o", "o oo"},
                     {u"ou", "ou op"},
                     {u"yue", "yx"},
                     {u"yu", "yu yv"},
                     {u"kuai", "kx"},
                     {u"an", "af of"},
                     {u"lin", "ll"}});
}

// With zh on a and ch on e, a first key a or e is taken as an initial: the pair ai is zhi. That is
// why the syllables without an initial start with o, as in oa for a and or for er.
TEST(ShuangpinCodes, ZhinengAbc) {
  expect_codes(kAbc, {{u"zhi", "ai"},
                      {u"cha", "ea"},
                      {u"shuang", "vt"},
                      {u"hui", "hm"},
                      {u"ei", "oq"},
                      {u"er", "or"},
                      {u"o", "oo"},
                      {u"a", "oa"},
                      {u"liang", "lt"},
                      {u"jiao", "jz"},
                      {u"nve", "nm"},
                      {u"xu", "xu xv"},
                      {u"kuai", "kc"},
                      {u"xian", "xw"},
                      {u"zhun", "an"},
                      {u"ou", "ob"}});
}

TEST(ShuangpinCodes, SyllableIsTrimmedAndLowerCased) {
  EXPECT_EQ(to8(shuangpin_codes_for_syllable(kZg, u" ZhuAng\t")), split8("ug"));
  EXPECT_EQ(to8(shuangpin_codes_for_syllable(kMs, u"XUE")), split8("xt xv"));
}

// Blank text counts as empty because trimming comes first. For a scheme that is no layout even a
// real syllable such as xue has no code.
TEST(ShuangpinCodes, NothingForEmptyTextOrFullPinyin) {
  EXPECT_TRUE(shuangpin_codes_for_syllable(kMs, u"").empty());
  EXPECT_TRUE(shuangpin_codes_for_syllable(kMs, u"   ").empty());
  EXPECT_TRUE(shuangpin_codes_for_syllable(pis_full_pinyin, u"xue").empty());
  EXPECT_TRUE(shuangpin_codes_for_syllable(static_cast<TkxPinyinInputScheme>(9), u"xue").empty());
}

TEST(ShuangpinCodes, MainCodeHelpersSpellTheFirstCode) {
  using Fn = std::u16string (*)(std::u16string_view);
  // The seven helpers share one signature, so one loop can hold each against the first entry of
  // the full code list. This keeps the two ways of asking for a main code from drifting apart.
  const struct {
    TkxPinyinInputScheme scheme;
    Fn fn;
  } helpers[] = {{kMs, microsoft_shuangpin_code},  {kXh, xiaohe_shuangpin_code},  {kZrm, ziranma_shuangpin_code},
                 {kSg, sogou_shuangpin_code},      {kZg, ziguang_shuangpin_code}, {kJj, pinyinjiajia_shuangpin_code},
                 {kAbc, zhinengabc_shuangpin_code}};
  for (const auto& h : helpers) {
    for (const auto& syllable : shuangpin_syllables()) {
      const auto codes = shuangpin_codes_for_syllable(h.scheme, syllable);
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(h.fn(syllable), codes.front()) << "layout " << int(h.scheme) << " " << u8(syllable);
    }
  }
}

// ---------------------------------------------------------------------------
// Small helpers

TEST(ShuangpinHelpers, IsShuangpinScheme) {
  EXPECT_FALSE(is_shuangpin_scheme(pis_full_pinyin));
  for (auto scheme : kLayouts) EXPECT_TRUE(is_shuangpin_scheme(scheme));
  EXPECT_FALSE(is_shuangpin_scheme(static_cast<TkxPinyinInputScheme>(8)));
  EXPECT_FALSE(is_shuangpin_scheme(static_cast<TkxPinyinInputScheme>(255)));
}

TEST(ShuangpinHelpers, RetroflexKey) {
  // The same key differs between layouts: u is sh for Microsoft, zh for Ziguang, ch for Jiajia and
  // plain u for ABC. Keys without such a role, the semicolon included, and keys under full pinyin
  // come back unchanged.
  const struct {
    TkxPinyinInputScheme scheme;
    char16_t key;
    const char* expected;
  } cases[] = {
      {kMs, u'v', "zh"},  {kMs, u'i', "ch"},
      {kMs, u'u', "sh"},  {kMs, u'a', "a"},
      {kXh, u'v', "zh"},  {kXh, u'i', "ch"},
      {kXh, u'u', "sh"},  {kZrm, u'u', "sh"},
      {kSg, u'i', "ch"},  {kZg, u'a', "ch"},
      {kZg, u'i', "sh"},  {kZg, u'u', "zh"},
      {kZg, u'v', "v"},   {kJj, u'i', "sh"},
      {kJj, u'u', "ch"},  {kJj, u'v', "zh"},
      {kAbc, u'a', "zh"}, {kAbc, u'e', "ch"},
      {kAbc, u'v', "sh"}, {kAbc, u'u', "u"},
      {kMs, u';', ";"},   {pis_full_pinyin, u'v', "v"},
  };
  for (const auto& c : cases) {
    // The keys in the table are ASCII, so narrowing them to char for the message loses nothing.
    EXPECT_EQ(u8(shuangpin_retroflex_key(c.scheme, c.key)), c.expected)
        << "layout " << int(c.scheme) << " key " << char(c.key);
  }
}

TEST(ShuangpinHelpers, AddUniqueText) {
  std::vector<std::u16string> list;
  add_unique_text(list, u"Xt");
  add_unique_text(list, u"");
  add_unique_text(list, u"xT");
  add_unique_text(list, u"xv");
  add_unique_text(list, u"XV");
  EXPECT_EQ(to8(list), split8("xt xv"));
  // An entry already in the list keeps its capitals: the comparison ignores case, but only newly
  // appended text is lower-cased.
  std::vector<std::u16string> mixed = {u"Ab"};
  add_unique_text(mixed, u"ab");
  EXPECT_EQ(to8(mixed), split8("Ab"));
}

TEST(ShuangpinHelpers, SemicolonIsShuangpinKey) {
  // What counts is the number of keys since the last apostrophe: odd means a first key is waiting.
  // So x and xix accept the semicolon, xi does not, and x' does not either, because the apostrophe
  // has closed the lone key. For layouts without a semicolon final the answer is false whatever
  // was typed.
  const struct {
    TkxPinyinInputScheme scheme;
    const char16_t* raw;
    bool expected;
  } cases[] = {
      {kMs, u"x", true},    {kMs, u"ab'x", true}, {kMs, u"xi", false},
      {kMs, u"", false},    {kMs, u"xix", true},  {kMs, u"x'", false},
      {kMs, u"xi'", false}, {kSg, u"x", true},    {kZg, u"t", true},
      {kZg, u"ti", false},  {kXh, u"x", false},   {kZrm, u"x", false},
      {kJj, u"x", false},   {kAbc, u"x", false},  {pis_full_pinyin, u"x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(semicolon_is_shuangpin_key(c.scheme, c.raw), c.expected)
        << "layout " << int(c.scheme) << " raw " << u8(c.raw);
  }
}

// ---------------------------------------------------------------------------
// Decoding

struct TkxDecodeCase {
  // One raw input with the expected texts, units and flags. The two flags are independent: a lone
  // key is valid and pending, an unknown pair is neither.
  TkxPinyinInputScheme scheme;
  const char16_t* raw;
  const char* canonical;
  const char* compact;
  const char* units;  // blank-separated pinyin of the units
  bool valid;
  bool pending;
};

TEST(ShuangpinDecode, Sequences) {
  // Under Xiaohe, xiaj splits into xi and aj, that is xi and an; joined they would read as the
  // single syllable xian, so the canonical text is xi'an while the compact one stays xian. Under
  // Microsoft, fx would be fie, which is no syllable, so the keys are kept and the result is
  // invalid. Ziguang spells ou as oz, so the pair ou is invalid there although its text looks
  // right. Input without keys gives no units and still counts as valid.
  const TkxDecodeCase cases[] = {
      {kXh, u"xm", "xian", "xian", "xian", true, false},
      {kXh, u"xiaj", "xi'an", "xian", "xi an", true, false},
      {kXh, u"xi'aj", "xi'an", "xian", "xi an", true, false},
      {kZrm, u"xian", "xi'an", "xian", "xi an", true, false},
      {kMs, u"uiuu", "shishu", "shishu", "shi shu", true, false},
      {kMs, u"vsgo", "zhongguo", "zhongguo", "zhong guo", true, false},
      {kMs, u"x;", "xing", "xing", "xing", true, false},
      {kMs, u"xt", "xue", "xue", "xue", true, false},
      {kMs, u"xv", "xue", "xue", "xue", true, false},
      {kMs, u"aa", "a", "a", "a", true, false},
      {kMs, u"oa", "a", "a", "a", true, false},
      {kMs, u"wf", "wen", "wen", "wen", true, false},
      {kMs, u"o", "o", "o", "o", true, true},
      {kMs, u"u", "sh", "sh", "sh", true, true},
      {kMs, u"uiu", "shi'sh", "shish", "shi sh", true, true},
      {kMs, u"u'ni", "sh'ni", "shni", "sh ni", true, true},
      {kMs, u"fx", "fx", "fx", "fx", false, false},
      {kMs, u"nifx", "ni'fx", "nifx", "ni fx", false, false},
      {kZg, u"ou", "ou", "ou", "ou", false, false},
      {kZg, u"oz", "ou", "ou", "ou", true, false},
      {kZg, u"a", "ch", "ch", "ch", true, true},
      {kZg, u"t;", "ting", "ting", "ting", true, false},
      {kXh, u"x;", "x;", "x;", "x;", false, false},
      {kMs, u"'ni", "ni", "ni", "ni", true, false},
      {kMs, u"ni'", "ni", "ni", "ni", true, false},
      {kMs, u"''ni''", "ni", "ni", "ni", true, false},
      {kMs, u"m'ni", "m'ni", "mni", "m ni", true, true},
      {kMs, u"nihk", "nihao", "nihao", "ni hao", true, false},
      {kMs, u"XM", "xian", "xian", "xian", true, false},
      {kAbc, u"aivt", "zhishuang", "zhishuang", "zhi shuang", true, false},
      {kJj, u"ng", "nang", "nang", "nang", true, false},
      {kMs, u"", "", "", "", true, false},
      {kMs, u"'", "", "", "", true, false},
  };
  for (const auto& c : cases) {
    const auto r = decode_shuangpin(c.scheme, c.raw);
    const std::string where = "layout " + std::to_string(int(c.scheme)) + " raw " + u8(c.raw);
    EXPECT_EQ(u8(r.raw_text), u8(c.raw)) << where;
    EXPECT_EQ(u8(r.canonical_text), c.canonical) << where;
    EXPECT_EQ(u8(r.compact_pinyin), c.compact) << where;
    EXPECT_EQ(unit_pinyins(r), split8(c.units)) << where;
    EXPECT_EQ(r.valid, c.valid) << where;
    EXPECT_EQ(r.has_pending_key, c.pending) << where;
  }
}

TEST(ShuangpinDecode, UnitFieldsWithApostrophe) {
  const auto r = decode_shuangpin(kXh, u"Xi'aJ");
  ASSERT_EQ(r.units.size(), 2u);
  EXPECT_EQ(u8(r.units[0].pinyin), "xi");
  EXPECT_EQ(u8(r.units[0].raw_text), "Xi");
  // Positions count the apostrophe too: in Xi'aJ the X is 1, i is 2, the apostrophe 3 and a is 4.
  // Lengths do not include it, so start plus length is not necessarily the start of the next unit.
  EXPECT_EQ(r.units[0].raw_start, 1);
  EXPECT_EQ(r.units[0].raw_length, 2);
  EXPECT_TRUE(r.units[0].complete);
  EXPECT_FALSE(r.units[0].force_boundary_before);
  EXPECT_EQ(u8(r.units[1].pinyin), "an");
  EXPECT_EQ(u8(r.units[1].raw_text), "aJ");
  EXPECT_EQ(r.units[1].raw_start, 4);
  EXPECT_EQ(r.units[1].raw_length, 2);
  EXPECT_TRUE(r.units[1].complete);
  EXPECT_TRUE(r.units[1].force_boundary_before);
  EXPECT_EQ(u8(r.canonical_text), "xi'an");
}

TEST(ShuangpinDecode, LoneKeysAndUnknownPairs) {
  // A lone key before an apostrophe is a unit of its own and counts as pending.
  const auto r = decode_shuangpin(kMs, u"u'ni");
  ASSERT_EQ(r.units.size(), 2u);
  EXPECT_FALSE(r.units[0].complete);
  EXPECT_EQ(r.units[0].raw_length, 1);
  EXPECT_TRUE(r.units[1].complete);
  EXPECT_TRUE(r.units[1].force_boundary_before);
  EXPECT_EQ(r.units[1].raw_start, 3);

  // An unknown pair keeps its second key after the expanded first one.
  const auto bad = decode_shuangpin(kMs, u"uxni");
  // The keys u and x form one unit of two keys, with u expanded to sh, giving shx. Pairing then
  // goes on behind it, so n and i still decode to ni. Nothing is pending, because no unit consists
  // of a single key.
  ASSERT_EQ(bad.units.size(), 2u);
  EXPECT_EQ(u8(bad.units[0].pinyin), "shx");
  EXPECT_FALSE(bad.units[0].complete);
  EXPECT_FALSE(bad.valid);
  EXPECT_FALSE(bad.has_pending_key);

  // Decoded pinyin is lower case whatever the case of the keys.
  const auto upper = decode_shuangpin(kMs, u"FX");
  ASSERT_EQ(upper.units.size(), 1u);
  EXPECT_EQ(u8(upper.units[0].pinyin), "fx");
  EXPECT_EQ(u8(upper.units[0].raw_text), "FX");
  EXPECT_EQ(u8(upper.compact_pinyin), "fx");

  // The leading apostrophe sets no boundary.
  const auto lead = decode_shuangpin(kMs, u"'ni");
  ASSERT_EQ(lead.units.size(), 1u);
  EXPECT_FALSE(lead.units[0].force_boundary_before);
  EXPECT_EQ(lead.units[0].raw_start, 2);
}

TEST(ShuangpinDecode, FullPinyinAndOtherSchemesPassThrough) {
  // Without a layout the canonical text is the input as typed, and only the compact form is
  // lower-cased and freed of apostrophes. An empty unit list together with valid being false marks
  // a text that was not decoded.
  for (auto scheme : {pis_full_pinyin, static_cast<TkxPinyinInputScheme>(8)}) {
    const auto r = decode_shuangpin(scheme, u"Ni'Hao");
    EXPECT_EQ(u8(r.raw_text), "Ni'Hao");
    EXPECT_EQ(u8(r.canonical_text), "Ni'Hao");
    EXPECT_EQ(u8(r.compact_pinyin), "nihao");
    EXPECT_TRUE(r.units.empty());
    EXPECT_FALSE(r.valid);
    EXPECT_FALSE(r.has_pending_key);
  }
}

// Every main code of two keys decodes to its syllable, and two syllables
// typed in a row come back as a canonical text that parses into the same two.
TEST(ShuangpinDecode, EveryCodeDecodesAndCanonicalTextReparses) {
  const TkxPinyinParser parser;
  for (auto scheme : kLayouts) {
    const auto& map = shuangpin_code_table(scheme);
    std::vector<std::u16string> pairs;
    for (const auto& syllable : shuangpin_syllables()) {
      const auto code = shuangpin_codes_for_syllable(scheme, syllable).front();
      const auto r = decode_shuangpin(scheme, code);
      ASSERT_EQ(r.units.size(), 1u) << u8(code);
      EXPECT_TRUE(r.units[0].complete);
      // Compared with the table entry and not with the syllable, because a shared code decodes to
      // the longer one: the main code of lo gives luo.
      EXPECT_EQ(r.units[0].pinyin, map.at(code));
      EXPECT_TRUE(r.valid);
      // The single-key codes, such as o under Microsoft, are complete because the table holds
      // them, yet still pending because a second key could follow.
      EXPECT_EQ(r.has_pending_key, code.size() == 1) << u8(code);
      // Keeps the syllables that can make the round trip: two keys, so that the pairing stays
      // aligned when codes are joined; the owner of its code, which excludes lo; and a spelling
      // the parser knows.
      if (code.size() == 2 && map.at(code) == syllable && is_pinyin_syllable(syllable)) {
        pairs.push_back(syllable);
      }
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const auto& a = pairs[i];
      // Gives each first syllable one partner in a fixed, scattered order: index 0 meets 3, 1
      // meets 10, 2 meets 17, wrapping around at the end. The run is repeatable, and its cost
      // grows with the number of syllables instead of its square.
      const auto& b = pairs[(i * 7 + 3) % pairs.size()];
      const auto raw =
          shuangpin_codes_for_syllable(scheme, a).front() + shuangpin_codes_for_syllable(scheme, b).front();
      const auto r = decode_shuangpin(scheme, raw);
      const std::string where = "layout " + std::to_string(int(scheme)) + " " + u8(a) + "+" + u8(b);
      ASSERT_EQ(r.units.size(), 2u) << where;
      EXPECT_EQ(r.compact_pinyin, a + b) << where;
      const auto pieces = parser.parse(r.canonical_text);
      // Fatal because the lines below index both pieces. A missing apostrophe shows up here: xi
      // and an joined as xian would parse into one piece.
      ASSERT_EQ(pieces.size(), 2u) << where << " canonical " << u8(r.canonical_text);
      EXPECT_EQ(pieces[0].text, a) << where;
      EXPECT_EQ(pieces[1].text, b) << where;
      // Either form is accepted, with or without the apostrophe, since the parse above has already
      // shown that the text splits correctly. Anything else in the canonical text fails.
      const bool joined = r.canonical_text == a + b;
      EXPECT_TRUE(joined || r.canonical_text == a + u"'" + b) << where;
    }
  }
}

TEST(ShuangpinDecode, RawTail) {
  const auto r = decode_shuangpin(kMs, u"Ni'hkUi");  // ni, hao, shi
  ASSERT_EQ(r.units.size(), 3u);
  const struct {
    int index;
    const char* tail;
  } cases[] = {{-1, "Ni'hkUi"}, {0, "Ni'hkUi"}, {1, "hkUi"}, {2, "Ui"}, {3, ""}, {100, ""}};
  // The tail begins at the first key of the unit. Unit 1 starts at position 4, so index 1 gives
  // hkUi without the apostrophe before it, and the case of the keys is kept.
  for (const auto& c : cases) {
    EXPECT_EQ(u8(decoded_raw_tail(r, c.index)), c.tail) << "index " << c.index;
  }
  // A default-constructed result has neither text nor units, so index 0 and an index past the end
  // must both give an empty tail.
  const TkxShuangpinDecodeResult empty;
  EXPECT_EQ(u8(decoded_raw_tail(empty, 0)), "");
  EXPECT_EQ(u8(decoded_raw_tail(empty, 1)), "");
}

}  // namespace
}  // namespace kx
