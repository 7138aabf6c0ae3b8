/*
 * Exercises the memo through its public calls: adding, keeping the first value of a key, looking
 * up, clearing and filling again. One test follows a few keys step by step; the other adds enough
 * entries to make the table grow repeatedly and then reuses it.
 */
#include "common/kx_text_memo.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

// Writes i in base 7 with the letters a to g, lowest digit first, so different numbers give
// different keys: 7 gives "text ab", 8 gives "text bb" and 0 the bare prefix.
std::u16string key_of(int i) {
  std::u16string key = u"text ";
  for (; i > 0; i /= 7) key += static_cast<char16_t>(u'a' + i % 7);
  return key;
}

TEST(TextMemo, HoldsTheFirstValueOfAKeyUntilCleared) {
  TkxTextMemo<int> memo;
  EXPECT_EQ(memo.find(u"中国"), nullptr);
  EXPECT_TRUE(memo.emplace(u"中国", 2).second);
  const auto [held, added] = memo.emplace(u"中国", 5);
  EXPECT_FALSE(added);
  EXPECT_EQ(*held, 2);
  EXPECT_EQ(memo.at(u"中国"), 2);
  EXPECT_EQ(memo.count(u"中"), 0u) << "a prefix is another key";
  EXPECT_EQ(memo.count(std::u16string(u"中国\0", 3)), 0u) << "so is the key with a NUL after it";
  memo[u"中"] = 1;
  EXPECT_EQ(memo.size(), 2u);
  memo.clear();
  EXPECT_TRUE(memo.empty());
  EXPECT_EQ(memo.find(u"中国"), nullptr);
  EXPECT_THROW(memo.at(u"中国"), std::out_of_range);
  EXPECT_TRUE(memo.emplace(u"中国", 7).second);
  EXPECT_EQ(memo.at(u"中国"), 7);
}

TEST(TextMemo, EveryEntryIsFoundAcrossGrowthAndAfterRefilling) {
  TkxTextMemo<std::vector<std::u16string>> memo;
  // The second round refills the table that clear kept, with values shifted by one, so a value
  // left from the first round would be noticed.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5000; ++i) memo.emplace(key_of(i), {key_of(i + round)});
    ASSERT_EQ(memo.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
      const auto* held = memo.find(key_of(i));
      ASSERT_NE(held, nullptr) << i;
      EXPECT_EQ(*held, std::vector<std::u16string>{key_of(i + round)});
    }
    EXPECT_EQ(memo.find(key_of(5000)), nullptr);
    memo.clear();
  }
  // The empty text and keys of long texts are keys like any other.
  memo[u""] = {u"x"};
  const std::u16string long_text(300, u'长');
  memo[long_text] = {u"y"};
  EXPECT_EQ(memo.at(u""), std::vector<std::u16string>{u"x"});
  EXPECT_EQ(memo.at(long_text), std::vector<std::u16string>{u"y"});
}

}  // namespace
}  // namespace kx
