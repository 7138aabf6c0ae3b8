/*
 * Holds the text helpers to their fixed rules with small tables of inputs and expected results.
 * Where two functions must agree, such as trim with its one-sided forms or a comparison with its
 * reverse, the tests check one against the other as well as against literals. The cases cluster at
 * the edges: the units around U+0020, non-ASCII letters, lone surrogate halves, exact halves and
 * the ends of the 32-bit range.
 */
#include "common/kx_text.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <utility>
#include <string_view>

namespace kx {
namespace {

TEST(Text, TrimDropsEveryUnitUpToSpace) {
  EXPECT_EQ(trim(u"\x01\t  ab c \r\n\x1F"), u"ab c");
  EXPECT_EQ(trim(u"\u3000x\u3000"), u"\u3000x\u3000");  // ideographic space is not trimmed
  EXPECT_EQ(trim(u"   "), u"");
  EXPECT_EQ(trim(u""), u"");
  EXPECT_EQ(trim(u"a \n"), u"a");
  EXPECT_EQ(trim(u"\tb"), u"b");
  EXPECT_EQ(trim8("\t a \n"), "a");
}

// trim finds both ends in one view while trim_left and trim_right each scan from one side, so the
// cases hold separate loops to one rule. They include 0x21, the first unit that is kept, and the
// no-break and ideographic spaces, which lie above U+0020 and stay.
TEST(Text, TrimIsTrimLeftOfTrimRight) {
  const std::u16string_view cases[] = {u"",
                                       u" ",
                                       u"\x01\x1F \t",
                                       u"a",
                                       u" a",
                                       u"a ",
                                       u"\u3000",
                                       u"\x20\x21\x20",
                                       u"\u4E2D\u6587 \u4E2D",
                                       u"\r\n\u4E2D\r\n",
                                       u" \xD83D\xDE00 ",
                                       u"\u00a0x\u00a0",
                                       u"a b"};
  for (const std::u16string_view s : cases) {
    EXPECT_EQ(trim(s), trim_left(trim_right(s)));
    // The view keeps what trim keeps, inside the text it was given.
    const std::u16string_view kept = trim_view(s);
    EXPECT_EQ(kept, trim(s));
    // An all-blank text must also give a view inside s: for a single space both bounds stop at 1,
    // so the empty view points at the end of s.
    EXPECT_TRUE(kept.data() >= s.data() && kept.data() + kept.size() <= s.data() + s.size());
  }
}

TEST(Text, TrimmedCopiesOnlyWhatItTrims) {
  const std::u16string_view cases[] = {u"",   u"a",     u"\u4E2D\u6587",   u"\u3000x\u3000", u" ",
                                       u" a", u"a\x20", u"\x01\u4E2D\x1F", u"\x21a\x21"};
  for (const std::u16string_view c : cases) {
    const std::u16string s(c);
    // A recognisable old value, so that a needless write to spare is noticed below.
    std::u16string spare = u"old";
    const std::u16string& kept = trimmed(s, spare);
    EXPECT_EQ(kept, trim(s)) << u8(s);
    // Nothing to drop: the text itself, the spare untouched.
    EXPECT_EQ(&kept == &s, trim(s).size() == s.size()) << u8(s);
    if (&kept == &s) {
      EXPECT_EQ(spare, u"old");
    }
  }
}

TEST(Text, CaseFoldingTouchesAsciiOnly) {
  // Both non-ASCII letters have lower-case forms in Unicode, yet they must come back unchanged.
  EXPECT_EQ(ascii_lower(u"AbC\u00C4\u0130"), u"abc\u00C4\u0130");
  EXPECT_EQ(ascii_upper(u"abc\u00E4"), u"ABC\u00E4");
  // Appending folds only what it appends.
  std::u16string out = u"XY";
  append_ascii_lower(out, u"AbC\u00C4");
  EXPECT_EQ(out, u"XYabc\u00C4");
  append_ascii_lower(out, u"");
  EXPECT_EQ(out, u"XYabc\u00C4");
  // The expected text needs an explicit length because it holds a NUL, where a plain literal would
  // end. The separator itself is not folded or dropped, even between two empty texts as in the
  // next check.
  EXPECT_EQ(ascii_lower_joined(u"AB", u'\0', u"C\u00C4"), std::u16string(u"ab\0c\u00C4", 5));
  EXPECT_EQ(ascii_lower_joined(u"", u'\u0001', u""), u"\u0001");
  EXPECT_TRUE(same_text_ascii_ci(u"ZhongGuo", u"zhongguo"));
  EXPECT_FALSE(same_text_ascii_ci(u"\u00C4", u"\u00E4"));
}

TEST(Text, TrimmedAsciiLowerIsTheKeyAsItIsCompared) {
  const struct {
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {u"  ZhongGuo\t", u"zhongguo"},
      {u"xi'AN", u"xi'an"},
      {u"\u00C4Bc ", u"\u00C4bc"},
      {u" \r\n ", u""},
      {u"", u""},
      {u"a b", u"a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed_ascii_lower(c.text), c.expected) << u8(c.text);
    // Compares with the two separate steps too, so that the route through a view and the one
    // through a trimmed copy cannot drift apart.
    EXPECT_EQ(trimmed_ascii_lower(c.text), ascii_lower(trim(c.text))) << u8(c.text);
  }
}

TEST(Text, CompareTextAsciiCiOrdersFoldedCodeUnits) {
  struct Case {
    std::u16string_view a, b;
    int sign;
  };
  const Case cases[] = {
      {u"abc", u"ABC", 0},
      {u"Abc", u"abd", -1},
      {u"ab", u"abc", -1},  // a proper prefix first
      {u"abc", u"AB", 1},
      {u"", u"", 0},
      {u"Z", u"a", 1},             // folded: 'z' after 'a', not 'Z' before 'a'
      {u"\u00C4", u"\u00E4", -1},  // non-ASCII letters are not folded
      {u"[", u"a", -1},            // '[' (0x5B) stays below 'a' (0x61) though above 'Z'
      {u"\u4E2D", u"\u4E2D\u56FD", -1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int r = compare_text_ascii_ci(c.a, c.b);
    // Only the sign is promised, so the result is reduced to -1, 0 or 1 before it is compared.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "case " << i;
    // Swapping the arguments must flip the sign; sorting by an order that broke this would not be
    // reliable.
    const int back = compare_text_ascii_ci(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "case " << i << " reversed";
  }
}

// An empty prefix matches, a prefix longer than the text does not, and the case-sensitive form
// rejects the pair that the other form accepts.
TEST(Text, PrefixTestsWithAndWithoutAsciiCase) {
  EXPECT_TRUE(starts_with_ci(u"NiHao", u"nih"));
  EXPECT_TRUE(starts_with_ci(u"nihao", u""));
  EXPECT_FALSE(starts_with_ci(u"ni", u"nih"));
  EXPECT_FALSE(starts_with_ci(u"\u00C9t\u00E9", u"\u00E9"));  // only ASCII folds
  EXPECT_FALSE(starts_with(u"NiHao", u"nih"));
}

TEST(Text, CjkIdeographUnitsAreTheBasicBlockAndExtensionA) {
  // The edges of both ranges with the units next to them. 0x4DC0 to 0x4DFF lies between the two
  // blocks and is out. 0xD840 is a high surrogate: the function sees one unit at a time, so
  // ideographs above U+FFFF are not recognised by it.
  const std::pair<char16_t, bool> cases[] = {
      {0x33FF, false}, {0x3400, true},  {0x4DBF, true},  {0x4DC0, false}, {0x4DFF, false}, {0x4E00, true},
      {0x9FFF, true},  {0xA000, false}, {0xF900, false}, {u'a', false},   {0xD840, false},
  };
  for (const auto& [c, cjk] : cases) EXPECT_EQ(is_cjk_ideograph_unit(c), cjk) << std::hex << static_cast<int>(c);
}

TEST(Text, CountTextUnitsCountsSurrogatePairsOnce) {
  EXPECT_EQ(count_text_units(u"中国"), 2);
  EXPECT_EQ(count_text_units(u"\U00020000a"), 2);
  EXPECT_EQ(count_text_units(std::u16string{char16_t(0xD800)}), 1);  // lone high surrogate
  EXPECT_EQ(count_text_units(u""), 0);
  // Unpaired surrogates count one each, and a high one before a pair does not take its low one.
  EXPECT_EQ(count_text_units(std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}), 2);
  // A low half before a high one forms no pair, so each counts for itself.
  EXPECT_EQ(count_text_units(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), 2);
  EXPECT_EQ(count_text_units(std::u16string{char16_t(0xDC00), char16_t(0xDC00), u'a'}), 3);
  EXPECT_EQ(count_text_units(u"a𠀀𠀁b"), 4);
}

TEST(Text, RoundIsHalfToEven) {
  struct Case {
    double v;
    std::int64_t r;
  };
  // Exact halves go to the even neighbour, 0.5 to 0 and 1.5 to 2, while 2.4999 and 2.5001 go to
  // the nearer integer.
  for (const Case c : {Case{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}})
    EXPECT_EQ(round_half_even(c.v), c.r) << c.v;
  // Both conversions cut toward zero: -7 / 2 is -3.5 and gives -3, where rounding down would give
  // -4.
  EXPECT_EQ(int_div(-7, 2), -3);
  EXPECT_EQ(trunc_to_int(-2.9), -2);
}

TEST(Text, ParseIntAcceptsDelphiForms) {
  struct Case {
    const char16_t* s;
    bool ok;
    std::int32_t v;
  };
  // The accepted decimals reach both ends of the 32-bit range, and 2147483648 is one past the
  // upper end. Blanks, a lone sign and a trailing letter fail because the whole text must be the
  // number. $1F is 1 * 16 + 15 = 31.
  const Case cases[] = {{u"12", true, 12},
                        {u"-7", true, -7},
                        {u"+3", true, 3},
                        {u"$1F", true, 31},
                        {u"0x10", true, 16},
                        {u"2147483647", true, 2147483647},
                        {u"-2147483648", true, INT32_MIN},
                        {u"2147483648", false, 0},
                        {u" 1", false, 0},
                        {u"1 ", false, 0},
                        {u"", false, 0},
                        {u"-", false, 0},
                        {u"1a", false, 0}};
  for (const auto& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(try_parse_int(c.s, v), c.ok) << u8(c.s);
    // After a failure v still holds its starting value, which says nothing about the text, so it
    // is compared only on success.
    if (c.ok) {
      EXPECT_EQ(v, c.v) << u8(c.s);
    }
  }
  EXPECT_EQ(parse_int_def(u"x", 9), 9);
}

TEST(Text, SplitKeepsEmptyPieces) {
  // The separator at the end opens one more, empty piece, so three commas give four pieces.
  EXPECT_EQ(split_text(u"a,,b,", u','), (std::vector<std::u16string>{u"a", u"", u"b", u""}));
  EXPECT_EQ(join_text({u"a", u"b"}, u"\t"), u"a\tb");
}

}  // namespace
}  // namespace kx
