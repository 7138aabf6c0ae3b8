/*
 * Pins down the pinyin tables, the parser and the spelling helpers by comparing their results with
 * fixed expected values. The table tests count and order the syllable inventory, which the later
 * parser and segmentation expectations build on. Parser results are rendered to short strings, so
 * that text, start and length are compared together. The spelling tests follow the rewriting
 * between ue, ve, v and u, and the last test cuts a typed composition where a commit ends. Most
 * tests loop over a case table and print the input on failure, so a new case is one more row.
 */
#include "input/kx_pinyin_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "common/kx_text.h"
#include "input/kx_pinyin_tables.h"

namespace kx {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Pieces rendered as "text@start+length" so a whole parse compares as one list.
std::vector<std::string> render(const TkxPinyinParseResult& pieces) {
  // Start and length count UTF-16 units of the input, while the text is turned into UTF-8 for
  // printing. A single Chinese character therefore shows three bytes of text but a length of 1.
  std::vector<std::string> out;
  for (const TkxPinyinSyllable& p : pieces) {
    out.push_back(u8(p.text) + "@" + std::to_string(p.start_index) + "+" + std::to_string(p.length));
  }
  return out;
}

// Builds a new parser for each call, so no case can depend on what an earlier one parsed.
std::vector<std::string> parse_rendered(std::u16string_view text) { return render(TkxPinyinParser().parse(text)); }

TEST(PinyinTables, DeclaredCounts) {
  EXPECT_EQ(pinyin_initials.size(), 23u);
  EXPECT_EQ(pinyin_finals.size(), 36u);
  EXPECT_EQ(zero_initial_syllables.size(), 13u);
  EXPECT_EQ(final_allowed_initials.size(), 36u);
  // The exact number is fixed here and used again below, so allowing one more initial before a
  // final means changing both places.
  ASSERT_EQ(pinyin_syllables().size(), 434u);
  EXPECT_EQ(syllable_set_size(), 435u);  // the inventory plus the lone "r"

  // 434 = the valid initial-final pairs + the zero-initial syllables without "r".
  int valid = 0;
  for (int i = 0; i < kx_pinyin_initial_count; ++i) {
    for (int f = 0; f < kx_pinyin_final_count; ++f) valid += initial_final_valid(i, f) ? 1 : 0;
  }
  // Of the 13 zero-initial syllables, "r" is not in the inventory, which leaves 12. The allowed
  // pairs must therefore come to 422.
  EXPECT_EQ(valid, 434 - 12);
  // Indexes just outside the tables, -1 and 36, must answer false instead of reading past an
  // array.
  EXPECT_FALSE(initial_final_valid(-1, 0));
  EXPECT_FALSE(initial_final_valid(0, kx_pinyin_final_count));
}

TEST(PinyinTables, InventoryIsDistinctAndOrdered) {
  const std::vector<std::u16string>& all = pinyin_syllables();
  // A set drops repeats, so equal sizes mean that no syllable is listed twice.
  EXPECT_EQ(std::set<std::u16string>(all.begin(), all.end()).size(), all.size());
  // The order follows the tables: "zh" is the first initial, and iang and iong do not allow it, so
  // uang, uai and uan come first.
  EXPECT_THAT(std::vector<std::u16string>(all.begin(), all.begin() + 3), ElementsAre(u"zhuang", u"zhuai", u"zhuan"));
  // The zero-initial syllables close the inventory in table order, with "r" left out after "o".
  EXPECT_THAT(std::vector<std::u16string>(all.end() - 4, all.end()), ElementsAre(u"ou", u"a", u"e", u"o"));
  EXPECT_EQ(std::count(all.begin(), all.end(), u"r"), 0);
}

TEST(PinyinTables, PrefixSetHoldsEveryPrefixOfEverySyllable) {
  std::set<std::u16string> prefixes;
  for (const std::u16string& s : pinyin_syllables()) {
    // The bound is inclusive, so both the empty prefix and the whole syllable are tested as
    // prefixes.
    for (std::size_t len = 0; len <= s.size(); ++len) {
      prefixes.insert(s.substr(0, len));
      EXPECT_TRUE(is_pinyin_syllable_prefix(s.substr(0, len))) << u8(s) << " " << len;
    }
  }
  // The loop shows that no prefix is missing; equal sizes show that the set holds nothing beyond
  // them.
  EXPECT_EQ(syllable_prefix_set_size(), prefixes.size());
}

TEST(PinyinTables, InitialAllowsFinal) {
  struct Case {
    std::u16string_view initial, final_text;
    bool expected;
  };
  // Both parts have to match exactly: a trailing blank in "ian " or upper case in "NIANG" fails.
  // An empty initial fails too, although "a" is a syllable by itself. The pair y and v is false
  // because the row of v lists n, l, j, q and x, while the row of ue also lists y.
  const Case cases[] = {
      {u"n", u"iang", true}, {u"b", u"iang", false}, {u"zh", u"uang", true}, {u"f", u"iao", true},
      {u"zh", u"er", false}, {u"n", u"ian ", false}, {u"", u"a", false},     {u"n", u"NIANG", false},
      {u"y", u"ue", true},   {u"j", u"van", true},   {u"y", u"v", false},    {u"h", u"xyz", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initial_allows_final(c.initial, c.final_text), c.expected) << u8(c.initial) << "+" << u8(c.final_text);
  }
}

TEST(PinyinTables, IsPinyinInitialIsExact) {
  // Neither case nor blanks are forgiven here, and "v" fails because it occurs in the tables as a
  // final, not as an initial.
  EXPECT_TRUE(is_pinyin_initial(u"zh"));
  EXPECT_TRUE(is_pinyin_initial(u"w"));
  EXPECT_FALSE(is_pinyin_initial(u"ZH"));
  EXPECT_FALSE(is_pinyin_initial(u"v"));
  EXPECT_FALSE(is_pinyin_initial(u""));
  EXPECT_FALSE(is_pinyin_initial(u"zh "));
}

TEST(PinyinSyllableTests, IsPinyinSyllable) {
  struct Case {
    std::u16string_view text;
    bool expected;
  };
  // Surrounding white space and letter case are ignored, but the rest must be exactly one
  // syllable. "zh" is a bare initial, "biang" fails because iang does not allow b, and "r" passes
  // although the inventory leaves it out.
  const Case cases[] = {
      // The rare spellings the table admits are syllables of the system.
      {u"fiao", true},    {u"chei", true},      {u"tei", true},
      {u"nun", true},     {u"jv", true},        {u"jve", true},
      {u"jvan", true},    {u"jvn", true},       {u"qvn", true},
      {u"xve", true},     {u"jun", true},       {u"lv", true},
      {u"r", true},       {u"er", true},        {u"zhuang", true},
      {u" Zhong ", true}, {u"\tZHONG\n", true}, {u"ZHONG", true},
      {u"", false},       {u"zh", false},       {u"biang", false},
      {u"ber", false},    {u"yv", false},       {u"ng", false},
      {u"zhongg", false}, {u"zhong1", false},   {u"zhuangzhuang", false},
      {u"   ", false},    {u"xi'an", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_pinyin_syllable(c.text), c.expected) << u8(c.text);
}

TEST(PinyinSyllableTests, IsPinyinSyllablePrefixTakesTextAsIs) {
  struct Case {
    std::u16string_view text;
    bool expected;
  };
  // Unlike is_pinyin_syllable, this check neither trims nor lowers its text, so "Zho" and " zho"
  // fail. "bia" passes because "bian" starts with it, while "biang" starts no syllable.
  const Case cases[] = {
      {u"", true},         {u"zho", true}, {u"r", true},      {u"zhuang", true}, {u"Zho", false}, {u" zho", false},
      {u"zhuangx", false}, {u"bia", true}, {u"biang", false}, {u"q", true},      {u"v", false},   {u"xiang'", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_pinyin_syllable_prefix(c.text), c.expected) << u8(c.text);
}

TEST(PinyinSyllableTests, SyllablesWithPrefix) {
  // An empty prefix selects the whole inventory, in the same order.
  EXPECT_EQ(syllables_with_prefix(u""), pinyin_syllables());
  // Results keep inventory order, which is not alphabetical: "zhua" comes last because the final
  // ua stands after uang, uai and uan.
  EXPECT_THAT(syllables_with_prefix(u"zhua"), ElementsAre(u"zhuang", u"zhuai", u"zhuan", u"zhua"));
  EXPECT_THAT(syllables_with_prefix(u"nv"), ElementsAre(u"nve", u"nvan", u"nvn", u"nv"));
  EXPECT_TRUE(syllables_with_prefix(u"Zh").empty());
  EXPECT_TRUE(syllables_with_prefix(u"zhuangx").empty());
}

TEST(PinyinParser, Cuts) {
  struct Case {
    std::u16string_view input;
    std::vector<std::string> pieces;
  };
  // An apostrophe separates syllables and yields no piece, yet it still counts in the positions:
  // in "xi'an" the second piece starts at 3. Letters come out in lower case, and a character that
  // fits no syllable becomes a piece of length 1. "kanan" gives ka and nan although kan and an
  // would cover it too, so the length of the first syllable does not settle every cut.
  const Case cases[] = {
      {u"xian", {"xian@0+4"}},
      {u"xi'an", {"xi@0+2", "an@3+2"}},
      {u"XIAN", {"xian@0+4"}},
      // Equal scores: the longer syllable at the earlier position wins.
      {u"fangan", {"fang@0+4", "an@4+2"}},
      {u"tiananmen", {"tian@0+4", "an@4+2", "men@6+3"}},
      {u"kanan", {"ka@0+2", "nan@2+3"}},
      {u"pinyin", {"pin@0+3", "yin@3+3"}},
      {u"zhongguo", {"zhong@0+5", "guo@5+3"}},
      {u"nar", {"na@0+2", "r@2+1"}},
      {u"er", {"er@0+2"}},
      // r after e is priced below a loose letter: ne, then a loose r.
      {u"ner", {"ne@0+2", "r@2+1"}},
      {u"zh", {"z@0+1", "h@1+1"}},
      {u"a1", {"a@0+1", "1@1+1"}},
      {u"Ni\u597dHao", {"ni@0+2", "\xe5\xa5\xbd@2+1", "hao@3+3"}},
      {u"'ni'", {"ni@1+2"}},
      {u"''''", {}},
      {u"", {}},
      {u"qqq", {"q@0+1", "q@1+1", "q@2+1"}},
      {u"xi''an", {"xi@0+2", "an@4+2"}},
      {u"jvlue", {"jv@0+2", "lue@2+3"}},
      {u"maa", {"ma@0+2", "a@2+1"}},
      {u"'er", {"er@1+2"}},
  };
  for (const Case& c : cases) EXPECT_THAT(parse_rendered(c.input), ElementsAreArray(c.pieces)) << u8(c.input);
}

TEST(PinyinParser, LongInputStaysLinearAndCoversEveryCharacter) {
  std::u16string text;
  // Each round adds 10 characters and 3 pieces (zhong, guo, q), so 5000 rounds give 50000
  // characters and 15000 pieces.
  for (int i = 0; i < 5000; ++i) text += u"zhongguo'q";
  const TkxPinyinParseResult pieces = TkxPinyinParser().parse(text);
  // An assertion that stops the test, because back() below needs a list with elements.
  ASSERT_EQ(pieces.size(), 15000u);
  EXPECT_EQ(pieces.back().text, u"q");
  // The last q must sit at 49999, which shows that positions still count the 5000 apostrophes
  // skipped on the way.
  EXPECT_EQ(pieces.back().start_index, static_cast<std::int32_t>(text.size()) - 1);
}

TEST(PinyinParser, MergeRetroflexInitialPieces) {
  struct Case {
    std::u16string_view input;
    std::vector<std::string> pieces;
  };
  // The parser leaves "zh" as the loose pieces z and h; the merge joins z, c or s with a following
  // h only where they touch. In "z'h" the z ends at 1 and the h starts at 2, so both stay. In
  // "chh" the first h is used up and the second remains loose.
  const Case cases[] = {
      {u"zh", {"zh@0+2"}},
      {u"z'h", {"z@0+1", "h@2+1"}},  // not contiguous
      {u"zhch", {"zh@0+2", "ch@2+2"}},
      {u"chh", {"ch@0+2", "h@2+1"}},
      {u"nz", {"n@0+1", "z@1+1"}},  // a trailing z has nothing to join
      {u"zhi", {"zhi@0+3"}},
      {u"hz", {"h@0+1", "z@1+1"}},
  };
  for (const Case& c : cases) {
    TkxPinyinParseResult pieces = TkxPinyinParser().parse(c.input);
    merge_retroflex_initial_pieces(pieces);
    EXPECT_THAT(render(pieces), ElementsAreArray(c.pieces)) << u8(c.input);
  }
  // An empty list has no neighbouring pieces to look at and must come back empty.
  TkxPinyinParseResult empty;
  merge_retroflex_initial_pieces(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(PinyinParser, ParsesIntoValidSyllables) {
  const TkxPinyinParser parser;
  struct Case {
    std::u16string_view text;
    int count;
    bool expected;
  };
  // The count has to equal the number of pieces in the parser's own cut: "xian" with 2 fails
  // because it parses as one piece. "nihaq" has three pieces, but the loose q is no syllable. The
  // r of "nar" does count here, and counts of zero or less fail.
  const Case cases[] = {
      {u"nihao", 2, true}, {u"NiHao", 2, true}, {u"xi'an", 2, true}, {u"xian", 2, false}, {u"nihaq", 3, false},
      {u"nar", 2, true},   {u"", 1, false},     {u"ni", 0, false},   {u"ni", -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parses_into_valid_syllables(&parser, c.text, c.count), c.expected) << u8(c.text) << " " << c.count;
  }
  // A null parser is answered with false.
  EXPECT_FALSE(parses_into_valid_syllables(nullptr, u"nihao", 2));
}

TEST(PinyinParser, HasUniqueSyllableSegmentation) {
  struct Case {
    std::u16string_view text;
    int count;
    bool expected;
  };
  // Here all cuts into the given number of syllables matter, not just the parser's choice, so
  // "xian" passes both with 1 and with 2 (xi, an). A count that no cut reaches fails, just as one
  // that several cuts reach.
  const Case cases[] = {
      {u"xian", 2, true},     {u"xian", 1, true},  {u"fangan", 2, false},  // fang+an, fan+gan
      {u"fangan", 3, false},  {u"ner", 2, false},  {u"ner", 1, false},     // the lone r does not count
      {u"xianxian", 4, true}, {u"nihao", 2, true}, {u"nihao", 5, false},  {u"", 1, false}, {u"xian", 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_unique_syllable_segmentation(c.text, c.count), c.expected) << u8(c.text) << " " << c.count;
  }
  // Many ambiguous stretches before a dead end: the answer is still "none".
  std::u16string text;
  // Every "fangan" can be cut in two ways, which makes 2 to the 40th power cuts into 80 syllables.
  // A search that walked them one by one before meeting the final q would not finish in useful
  // time.
  for (int i = 0; i < 40; ++i) text += u"fangan";
  EXPECT_FALSE(has_unique_syllable_segmentation(text + u"q", 80));
  // Without the q the cuts do succeed, but there are many of them, so the answer is still false.
  EXPECT_FALSE(has_unique_syllable_segmentation(text, 80));
}

TEST(UmlautSpelling, Normalize) {
  struct Case {
    std::u16string_view input, expected;
  };
  // After l or n, ue becomes ve; after j, q or x, v becomes u. Just that one letter is replaced,
  // by a lower-case one, so "LUE" gives "LvE" and the text keeps its length. Apostrophes stay
  // where they are.
  const Case cases[] = {
      {u"lue", u"lve"},     {u"nUe", u"nve"},           {u"LUE", u"LvE"}, {u"jv", u"ju"},         {u"xvan", u"xuan"},
      {u"qvn", u"qun"},     {u"Jve", u"Jue"},           {u"lu", u"lu"},   {u"nv", u"nv"},         {u"xue", u"xue"},
      {u"nuejv", u"nveju"}, {u"lue'jvan", u"lve'juan"}, {u"", u""},       {u"ni'hao", u"ni'hao"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_umlaut_spelling(c.input), c.expected) << u8(c.input);
}

// The test that lets a caller skip the rewrite: true for every spelling the
// rewrite may change (even where its parse then leaves it), and a text it
// answers false for normalises to itself.
TEST(UmlautSpelling, MayHoldFindsEveryRewritableSpelling) {
  struct Case {
    std::u16string_view input;
    bool may_hold;
  };
  // "lu'e" is false because the apostrophe keeps u and e apart, and "v" alone is false because no
  // j, q or x precedes it.
  const Case cases[] = {
      {u"lue", true},  {u"nUe", true},     {u"jv", true},  {u"XV", true},      {u"qvn", true},
      {u"luer", true}, {u"xiaolue", true}, {u"lu", false}, {u"nv", false},     {u"xue", false},
      {u"ju", false},  {u"v", false},      {u"", false},   {u"ni'hao", false}, {u"lu'e", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_hold_umlaut_spelling(c.input), c.may_hold) << u8(c.input);
    if (!c.may_hold) {
      EXPECT_EQ(normalize_umlaut_spelling(c.input), c.input) << u8(c.input);
    }
  }
}

// Read in place: a text without a rewritable spelling is answered as itself,
// with nothing copied; one with such a spelling as the rewritten text, which
// the caller's string holds.
TEST(UmlautSpelling, InPlaceReadingCopiesOnlyARewrittenText) {
  const std::u16string plain = u"ni'hao";
  std::u16string rewritten;
  const std::u16string_view same = umlaut_spelling_in_place(plain, rewritten);
  // Equal text would not reveal a copy, so the addresses are compared.
  EXPECT_EQ(same.data(), plain.data());
  EXPECT_EQ(same.size(), plain.size());
  EXPECT_TRUE(rewritten.empty());

  const std::u16string spelled = u"lue'jvan";
  const std::u16string_view changed = umlaut_spelling_in_place(spelled, rewritten);
  EXPECT_EQ(changed, u"lve'juan");
  // The view points into the caller's string, so that string must outlive the view and stay
  // unchanged while it is read.
  EXPECT_EQ(changed.data(), rewritten.data());

  // A spelling the parse leaves as it is reads as the text, and so does an
  // empty text.
  std::u16string kept;
  EXPECT_EQ(umlaut_spelling_in_place(u"luer", kept), u"luer");
  std::u16string none;
  EXPECT_EQ(umlaut_spelling_in_place(u"", none), u"");
  EXPECT_TRUE(none.empty());
}

TEST(UmlautSpelling, RewriteActsOnParsedPiecesOnly) {
  // "lu" + "e..." pieces do not form lue, so nothing changes.
  EXPECT_EQ(rewrite_umlaut_spelling(u"luer"), u"luer");
  EXPECT_EQ(rewrite_umlaut_spelling(u"nue"), u"nve");
  EXPECT_EQ(rewrite_umlaut_spelling(u"jvn"), u"jun");
  // A spelling that already has its final form passes through unchanged, so rewriting twice does
  // no harm.
  EXPECT_EQ(rewrite_umlaut_spelling(u"lve"), u"lve");
}

TEST(UmlautSpelling, CompactKey) {
  // The key is lower case, has no apostrophes and carries the rewritten spelling: "Lue'Jv" becomes
  // "lveju".
  EXPECT_EQ(compact_pinyin_key(u"Xi'An"), u"xian");
  EXPECT_EQ(compact_pinyin_key(u"Lue'Jv"), u"lveju");
  EXPECT_EQ(compact_pinyin_key(u"''"), u"");
  EXPECT_EQ(compact_pinyin_key(u""), u"");
}

TEST(SplitCommittedComposition, Cases) {
  struct Case {
    std::u16string_view composition, lookup_key, remaining;
    bool allow_transposition;
    bool ok;
    std::u16string_view head, tail;
    bool transposed;
  };
  // The key without its remaining part tells how many typed letters were committed: nihao less hao
  // leaves 2, so "ni'hao" splits after the second letter, and the apostrophe goes with the head.
  // The split fails if nothing was committed, if nothing remains, if the key does not end in the
  // remaining text, or if the composition holds a digit.
  const Case cases[] = {
      {u"ni'hao", u"nihao", u"hao", false, true, u"ni'", u"hao", false},
      {u"ni'hao", u"nihao", u"nihao", false, false, u"", u"", false},
      {u"nihao", u"nihao", u"", false, false, u"", u"", false},
      {u"ni", u"ni", u"nihao", false, false, u"", u"", false},
      {u"ni3hao", u"ni3hao", u"hao", false, false, u"", u"", false},
      {u"'nihao", u"nihao", u"hao", false, true, u"'ni", u"hao", false},
      {u"NiHao", u"nihao", u"hao", false, true, u"Ni", u"Hao", false},
      {u"ni''hao", u"nihao", u"Hao", false, true, u"ni''", u"hao", false},
      {u"nueren", u"nveren", u"ren", false, true, u"nue", u"ren", false},
      // A transposition across the commit boundary splits the swapped pair.
      {u"nhiao", u"nihao", u"hao", true, true, u"ni", u"hao", true},
      {u"nhiao", u"nihao", u"hao", false, true, u"nh", u"iao", false},
      // Swapped pair split by an apostrophe: the plain letter count decides.
      {u"nh'iao", u"nihao", u"hao", true, true, u"nh'", u"iao", false},
      // Transposition away from the boundary: the plain letter count decides.
      {u"nihoa", u"nihao", u"hao", true, true, u"ni", u"hoa", false},
      {u"nihoa", u"nihoa", u"hao", true, false, u"", u"", false},
      {u"nhioa", u"nihao", u"hao", true, false, u"", u"", false},
      {u"nhiao", u"nihaoo", u"hao", true, false, u"", u"", false},
  };
  for (const Case& c : cases) {
    // Stale values go in so that a failed split is also seen to clear both texts and the flag.
    std::u16string head = u"stale";
    std::u16string tail = u"stale";
    bool transposed = true;
    const bool ok = split_committed_composition(c.composition, c.lookup_key, c.remaining, head, tail, transposed,
                                                c.allow_transposition);
    const std::string label = u8(c.composition) + " / " + u8(c.lookup_key) + " / " + u8(c.remaining);
    EXPECT_EQ(ok, c.ok) << label;
    EXPECT_EQ(head, c.head) << label;
    EXPECT_EQ(tail, c.tail) << label;
    EXPECT_EQ(transposed, c.transposed) << label;
  }
}

}  // namespace
}  // namespace kx
