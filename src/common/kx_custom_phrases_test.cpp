/*
 * Pins down the rules of the custom phrase functions with tables of inputs and expected results.
 * The cases sit on both sides of each limit: 32 letters, 4096 units, 1024 entries and 120
 * displayed units. Parsing tests start from a list that already holds an entry, which shows that
 * old content is replaced on success and removed on failure. The writer is checked against exact
 * output and then, together with the reader, by a round trip.
 */
#include "common/kx_custom_phrases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"

namespace kx {
namespace {

using Phrases = std::vector<TkxCustomPhrase>;

std::u16string repeated(char16_t c, std::size_t n) { return std::u16string(n, c); }

// Builds a valid list of n equal pairs: list_of(2) gives [["ab","x"],["ab","x"]]. Repeated
// shortcuts are allowed, so only the count can make such a list fail.
std::u16string list_of(std::size_t n) {
  std::u16string json = u"[";
  for (std::size_t i = 0; i < n; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    json += (i ? u"," : u"") + std::u16string(u"[\"ab\",\"x\"]");
    KX_GCC12_BOGUS_RESTRICT_END
  }
  return json + u"]";
}

TEST(CustomPhrases, ShortcutNormalisation) {
  struct Case {
    std::u16string in, out;
  };
  // A blank inside, a digit or a hyphen rejects the whole shortcut; the bad character is not just
  // dropped. Rejection and empty input both show as an empty result.
  const Case cases[] = {
      {u"  NiHao\t", u"nihao"},
      {u"a", u"a"},
      {repeated(u'z', 32), repeated(u'z', 32)},
      {repeated(u'z', 33), u""},
      {u"ab1", u""},
      {u"a-b", u""},
      {u"a b", u""},
      {u"\u00E9t\u00E9", u""},  // letters outside a-z
      {u"   ", u""},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_custom_phrase_shortcut(c.in), c.out) << u8(c.in);
}

TEST(CustomPhrases, TextValidity) {
  KX_GCC12_BOGUS_RESTRICT_BEGIN
  const std::u16string spaced = u" " + repeated(u'a', 4096);
  KX_GCC12_BOGUS_RESTRICT_END
  struct Case {
    std::u16string text;
    bool valid;
  };
  // The string with the embedded NUL is built with an explicit length of 3, because conversion
  // from the bare literal would stop at the NUL and leave a valid "a".
  const Case cases[] = {
      {repeated(u'a', 4096), true},
      {repeated(u'a', 4097), false},
      {spaced, false},  // counted untrimmed
      {u"   ", false},
      {u"\t\r\n", false},
      {u"", false},
      {u"a\u001Bb", false},
      {std::u16string(u"a\0b", 3), false},
      {u"line one\r\nline two\tend", true},
      {u"  kept as given  ", true},
      {u"\u4F60\u597D", true},
  };
  // Only the first 20 units go into the failure message, since some cases are over 4000 units
  // long.
  for (const auto& c : cases) EXPECT_EQ(is_valid_custom_phrase_text(c.text), c.valid) << u8(c.text.substr(0, 20));
}

TEST(CustomPhrases, ParsesValidLists) {
  struct Case {
    std::u16string json;
    Phrases expected;
  };
  // Covers blank input as an empty list, blanks between tokens, hex digits in either case, and a
  // surrogate pair given as two escapes. The two pairs with shortcut "a" must both survive in
  // their order.
  const Case cases[] = {
      {u"", {}},
      {u"  \r\n", {}},
      {u"[]", {}},
      {u" [ ] ", {}},
      {u"[[\"  AbC \",\"hi\"]]", {{u"abc", u"hi"}}},
      {u"[ [ \"a\" , \" x \" ] ,\n [\"a\",\"y\"] ]", {{u"a", u" x "}, {u"a", u"y"}}},
      {u"[[\"q\",\"\\u4F60\\u597d\\ud83d\\ude00\"]]", {{u"q", u"\u4F60\u597D\U0001F600"}}},
      {u"[[\"q\",\"\\\"\\\\\\/\\t\\n\\r\"]]", {{u"q", u"\"\\/\t\n\r"}}},
      {u"[[\"q\",\"\u4F60\"]]", {{u"q", u"\u4F60"}}},  // raw non-ASCII text
  };
  for (const auto& c : cases) {
    // The old entry must be gone afterwards, also for the inputs that give an empty list.
    Phrases out{{u"stale", u"entry"}};
    EXPECT_TRUE(custom_phrases_from_json(c.json, out)) << u8(c.json);
    EXPECT_TRUE(custom_phrases_equal(out, c.expected)) << u8(c.json);
  }
}

TEST(CustomPhrases, AnyFaultRejectsTheWholeList) {
  const std::u16string cases[] = {
      u"[[\"ab1\",\"x\"]]",
      u"[[\"a-b\",\"x\"]]",
      u"[[\"" + repeated(u'a', 33) + u"\",\"x\"]]",
      u"[[\"ok\",\"x\"],[\"\",\"y\"]]",  // a later bad shortcut
      u"[[\"ab\",\"x\",\"y\"]]",         // three strings
      u"[[\"ab\"]]",
      u"[[\"ab\",5]]",
      u"[[\"ab\",null]]",
      u"[[\"ab\",true]]",
      u"[[1,\"x\"]]",
      u"[\"ab\"]",
      u"[[\"ab\",\"   \"]]",      // blank text
      u"[[\"ab\",\"\\u001b\"]]",  // escape character
      u"[[\"ab\",\"\\b\"]]",
      u"{\"ab\":\"x\"}",
      u"\"ab\"",
      u"[[\"ab\",\"x\"]",      // unterminated
      u"[[\"ab\",\"x\"],]",    // trailing comma
      u"[[\"ab\",\"x\"]] []",  // trailing content
      u"[[\"ab\",\"x\\q\"]]",  // unknown escape
      u"[[\"ab\",\"x\\u12\"]]",
      u"[[\"ab\",\"a\tb\"]]",  // raw control character inside a string
      u"[[\"ab\",\"x]]",
  };
  for (const auto& json : cases) {
    Phrases out{{u"stale", u"entry"}};
    EXPECT_FALSE(custom_phrases_from_json(json, out)) << u8(json);
    EXPECT_TRUE(out.empty()) << u8(json);
  }
}

TEST(CustomPhrases, ListLimitIs1024) {
  Phrases out;
  EXPECT_TRUE(custom_phrases_from_json(list_of(1024), out));
  EXPECT_EQ(out.size(), 1024u);
  // The second call reuses the full list, so the empty result also shows that 1024 earlier entries
  // are cleared on failure.
  EXPECT_FALSE(custom_phrases_from_json(list_of(1025), out));
  EXPECT_TRUE(out.empty());
}

TEST(CustomPhrases, WriterProducesCompactEscapedJson) {
  EXPECT_EQ(custom_phrases_to_json({}), u"[]");
  // The second text walks through every short escape, then a control character without one, then
  // U+007F, which stays raw, and a character that needs two escapes.
  const Phrases phrases = {
      {u"nh", u"\u4F60\u597D"},
      {u"q", u"a\"b/c\\d\te\nf\rg\bh\fi\u0001j\u007Fk\U0001F600 ~"},
  };
  EXPECT_EQ(custom_phrases_to_json(phrases),
            u"[[\"nh\",\"\\u4F60\\u597D\"],"
            u"[\"q\",\"a\\\"b\\/c\\\\d\\te\\nf\\rg\\bh\\fi\\u0001j\u007Fk\\uD83D\\uDE00 ~\"]]");
}

TEST(CustomPhrases, ListRoundTrips) {
  const Phrases phrases = {
      {u"wd", u"\u6211\u7684\u5730\u5740\uFF1A\u5317\u4EAC\u5E02"},
      {u"sig", u"Best regards,\r\n\t\"Li\" / \\ \U00020000"},
      {u"wd", u"duplicate shortcuts are allowed"},
      {u"x", u"  padded  "},
  };
  const std::u16string json = custom_phrases_to_json(phrases);
  // No unit may lie above 0x7F, although the phrases hold Chinese text and a character beyond
  // U+FFFF.
  for (char16_t c : json) EXPECT_LE(c, 0x7F);
  Phrases back;
  // ASSERT stops the test here on failure, so the comparison below runs only on a list that
  // parsed.
  ASSERT_TRUE(custom_phrases_from_json(json, back));
  EXPECT_TRUE(custom_phrases_equal(back, phrases));
}

TEST(CustomPhrases, Equality) {
  const Phrases a = {{u"ab", u"x"}, {u"cd", u"y"}};
  struct Case {
    Phrases b;
    bool equal;
  };
  // The unequal cases differ in order, in length, in the case of a text and in the case of a
  // shortcut.
  const Case cases[] = {
      {{{u"ab", u"x"}, {u"cd", u"y"}}, true},  {{{u"cd", u"y"}, {u"ab", u"x"}}, false}, {{{u"ab", u"x"}}, false},
      {{{u"ab", u"X"}, {u"cd", u"y"}}, false}, {{{u"AB", u"x"}, {u"cd", u"y"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(custom_phrases_equal(a, c.b), c.equal);
  EXPECT_TRUE(custom_phrases_equal({}, {}));
}

TEST(CustomPhrases, DisplayText) {
  // With 119 letters in front, a surrogate pair takes units 120 and 121 and would be split by the
  // cut; with 118 it takes 119 and 120 and just fits.
  const std::u16string a118 = repeated(u'a', 118), a119 = repeated(u'a', 119);
  KX_GCC12_BOGUS_RESTRICT_BEGIN
  const std::u16string line_then_a130 = u"\n" + repeated(u'a', 130);
  const std::u16string space_then_a119 = u" " + repeated(u'a', 119) + u"...";
  KX_GCC12_BOGUS_RESTRICT_END
  struct Case {
    std::u16string in, out;
  };
  // The literal with \xD83D is split before the "b" because a hex escape would otherwise take that
  // letter as one more digit. In the line break case the input has 131 units, of which the break
  // and 119 letters are kept.
  const Case cases[] = {
      {u"a\tb\nc\rd", u"a b c d"},
      {repeated(u'a', 120), repeated(u'a', 120)},
      {repeated(u'a', 121), repeated(u'a', 120) + u"..."},
      {a119 + u"\U0001F600", a119 + u"..."},  // 121 units, the pair would be split
      {a119 + u"\U0001F600b", a119 + u"..."},
      {a118 + u"\U0001F600b", a118 + u"\U0001F600..."},  // the pair ends at the cut
      {a119 + u"\xD83D" + u"b", a119 + u"..."},          // 121 units, 120th a high surrogate
      {line_then_a130, space_then_a119},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(custom_phrase_display_text(c.in), c.out) << c.in.size();
}

}  // namespace
}  // namespace kx
