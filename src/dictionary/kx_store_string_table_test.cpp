#include "dictionary/kx_store_string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kx {
namespace {

std::int32_t larger(std::int32_t a, std::int32_t b) { return std::max(a, b); }

TEST(StoreStringTable, KeysAddedTwiceKeepOneEntryWithTheCombinedValue) {
  TkxStringTable<std::int32_t> table;
  table.add(u"zhongguo\u0001中国", 300, larger);
  table.add(u"zhongguo\u0001中国", 120, larger);  // the larger stays
  table.add(u"nihao\u0001你好", 5);
  table.add(u"nihao\u0001你好", 2);  // without a combine function the last one counts
  EXPECT_EQ(table.size(), 2u);
  ASSERT_NE(table.find(u"zhongguo\u0001中国"), nullptr);
  EXPECT_EQ(*table.find(u"zhongguo\u0001中国"), 300);
  ASSERT_NE(table.find(u"nihao\u0001你好"), nullptr);
  EXPECT_EQ(*table.find(u"nihao\u0001你好"), 2);
}

TEST(StoreStringTable, OnlyWholeKeysAreFound) {
  TkxStringTable<std::uint8_t> set;
  EXPECT_EQ(set.find(u"anything"), nullptr);  // an empty table has no index yet
  for (const char16_t* key : {u"zhong", u"zhongguo", u"", u"guo"}) set.add(key, 1);
  // Keys lie back to back: neither a key's prefix nor two neighbours joined
  // are a key, and the empty key is one of its own.
  for (const char16_t* absent : {u"zhon", u"zhongg", u"zhongzhongguo", u"zhongguoguo", u"Zhong", u"uo"}) {
    SCOPED_TRACE(std::u16string(absent).size());
    EXPECT_EQ(set.count(absent), 0u);
  }
  for (const char16_t* present : {u"zhong", u"zhongguo", u"", u"guo"}) EXPECT_EQ(set.count(present), 1u);
}

TEST(StoreStringTable, AnswersAsAMapOfTheSameRowsAfterGrowing) {
  // Enough rows for the index to grow many times, with repeats, keys that
  // are prefixes of one another and keys of other scripts.
  std::mt19937 random(46);
  const std::u16string letters = u"abcdefghijklmnopqrstuvwxyz'\u4e2d\u56fd\u0001";
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
  std::uniform_int_distribution<std::int32_t> weight(-500, 5000);
  std::vector<std::u16string> keys;
  for (int i = 0; i < 20000; ++i) {
    std::u16string key;
    const int n = length(random);
    for (int j = 0; j < n; ++j) key += letters[letter(random)];
    keys.push_back(key);
    if (i % 7 == 0) keys.push_back(key + u"g");
  }
  TkxStringTable<std::int32_t> table;
  std::unordered_map<std::u16string, std::int32_t> map;
  std::vector<std::u16string> order;
  for (const std::u16string& key : keys) {
    const std::int32_t value = weight(random);
    table.add(key, value, larger);
    auto [it, inserted] = map.try_emplace(key, value);
    if (inserted) order.push_back(key);
    else it->second = std::max(it->second, value);
  }
  table.shrink_to_fit();
  ASSERT_EQ(table.size(), map.size());
  for (const auto& [key, value] : map) {
    const std::int32_t* found = table.find(key);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, value);
    EXPECT_EQ(table.count(key + u"\u4e2d\u56fd"), map.count(key + u"\u4e2d\u56fd"));
  }
  // Every entry once, in the order first added.
  std::vector<std::u16string> seen;
  table.for_each([&](std::u16string_view key, std::int32_t value) {
    seen.emplace_back(key);
    EXPECT_EQ(value, map.at(std::u16string(key)));
  });
  EXPECT_EQ(seen, order);
}

}  // namespace
}  // namespace kx
