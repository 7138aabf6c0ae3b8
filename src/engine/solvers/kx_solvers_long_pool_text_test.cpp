#include "engine/solvers/kx_solvers_long_pool_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"

namespace kx {
namespace {

TEST(LongPoolText, UnitViewsKeepASurrogatePairTogether) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> units;
  } cases[] = {
      {u"", {}},
      {u"王小明", {u"王", u"小", u"明"}},
      {u"a\U00020000b", {u"a", u"\U00020000", u"b"}},
      {std::u16string(u"a\xD840"), {u"a", std::u16string(1, u'\xD840')}},  // a high surrogate at the end
      {std::u16string(u"\xDC00\xD840"), {std::u16string(1, u'\xDC00'), std::u16string(1, u'\xD840')}},  // reversed
  };
  for (const auto& c : cases) {
    std::vector<std::u16string_view> units{u"left over"};
    split_unit_views(c.text, units);
    ASSERT_EQ(units.size(), c.units.size()) << u8(c.text);
    EXPECT_EQ(static_cast<int>(units.size()), count_text_units(c.text));
    for (std::size_t i = 0; i < units.size(); ++i) EXPECT_EQ(std::u16string(units[i]), c.units[i]) << u8(c.text);
    EXPECT_EQ(std::u16string(first_unit_view(c.text)), c.units.empty() ? u"" : c.units.front()) << u8(c.text);
  }
}

TEST(LongPoolText, FoldedHashAndEqualityFoldOnlyAsciiLetters) {
  const TkxFoldedTextHash hash;
  const TkxFoldedTextEqual equal;
  const struct {
    std::u16string a;
    std::u16string b;
    bool same;
  } cases[] = {
      {u"AbC", u"abc", true},  {u"王A", u"王a", true}, {u"", u"", true},
      {u"abc", u"abd", false}, {u"ab", u"abc", false}, {u"\u00c4", u"\u00e4", false},  // not ASCII
      {u"[", u"{", false},  // '[' + 32 is '{', but '[' is no letter
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equal(c.a, c.b), c.same) << u8(c.a) << " / " << u8(c.b);
    EXPECT_EQ(equal(c.a, c.b), ascii_lower(c.a) == ascii_lower(c.b)) << u8(c.a);
    if (c.same) {
      EXPECT_EQ(hash(c.a), hash(c.b)) << u8(c.a);
    }
  }
  // A map of views asked with a text of another case, without a copy.
  const std::u16string stored = u"Ab王";
  std::unordered_map<std::u16string_view, int, TkxFoldedTextHash, TkxFoldedTextEqual> positions;
  positions.emplace(stored, 1);
  EXPECT_FALSE(positions.emplace(std::u16string_view(u"aB王"), 2).second);  // the first one stays
  const auto found = positions.find(std::u16string_view(u"AB王"));
  ASSERT_NE(found, positions.end());
  EXPECT_EQ(found->second, 1);
  EXPECT_EQ(positions.find(std::u16string_view(u"Ab")), positions.end());
}

TEST(LongPoolText, AJoinedTextMemoKeysTheTextThePiecesSpell) {
  TkxJoinedTextMemo<int> memo;
  memo[{u"ab", u"\u0001", u"cd"}] = 1;
  EXPECT_EQ((memo[{u"ab", u"\u0001", u"cd"}]), 1);
  EXPECT_EQ((memo[{u"a", u"b\u0001c", u"d"}]), 1);  // the same text cut elsewhere
  EXPECT_EQ((memo[{u"ab\u0001cd"}]), 1);
  EXPECT_EQ(memo.size(), 1u);
  EXPECT_EQ((memo[{u"ab", u"\u0001", u"cD"}]), 0);  // case counts: a new entry
  EXPECT_EQ((memo[{u"ab", u"\u0001"}]), 0);         // a prefix is another text
  EXPECT_EQ((memo[{}]), 0);                         // so is the empty text
  memo[{}] = 5;
  EXPECT_EQ((memo[{u""}]), 5);
  EXPECT_EQ(memo.size(), 4u);
  // Growth keeps every entry: many keys, each asked again afterwards.
  std::unordered_map<std::u16string, int> expected;
  for (int i = 0; i < 1000; ++i) {
    const std::u16string key = u"k" + int_to_text(i * 7919);
    memo[{key, u"\u0001", u"路径"}] = i + 10;
    expected[key] = i + 10;
  }
  for (const auto& [key, value] : expected) EXPECT_EQ((memo[{key, u"\u0001", u"路径"}]), value) << u8(key);
  EXPECT_EQ(memo.size(), 1004u);
  EXPECT_EQ((memo[{u"ab", u"\u0001", u"cd"}]), 1);
}

}  // namespace
}  // namespace kx
