#include "dictionary/kx_store_string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/kx_text.h"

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
    if (inserted)
      order.push_back(key);
    else
      it->second = std::max(it->second, value);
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

// Emptied whole, as a cache at its bound is: nothing is found, the buffers
// go, and the table fills again as a new one does.
TEST(StoreStringTable, EmptiedItFindsNothingAndFillsAgain) {
  TkxStringTable<std::uint8_t> table;
  const std::size_t empty_bytes = table.bytes();
  for (int i = 0; i < 100; ++i) table.add(u"key" + int_to_text(i), static_cast<std::uint8_t>(i % 2));
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(u"key1"), nullptr);
  EXPECT_EQ(table.bytes(), empty_bytes);
  table.add(u"key1", 0);
  table.add(u"key2", 1);
  ASSERT_NE(table.find(u"key1"), nullptr);
  EXPECT_EQ(*table.find(u"key1"), 0);
  EXPECT_EQ(*table.find(u"key2"), 1);
  EXPECT_EQ(table.size(), 2u);
}

TEST(StoreStringTable, TablesAreEqualWithTheSameKeysAndValuesInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::uint8_t>> a, b;
    bool equal;
  };
  const Case cases[] = {
      {"both empty", {}, {}, true},
      {"the same rows in another order", {{u"a", 1}, {u"b", 0}}, {{u"b", 0}, {u"a", 1}}, true},
      {"a value differs", {{u"a", 1}, {u"b", 0}}, {{u"a", 1}, {u"b", 1}}, false},
      {"a key differs", {{u"a", 1}}, {{u"ab", 1}}, false},
      {"one holds more", {{u"a", 1}}, {{u"a", 1}, {u"b", 1}}, false},
  };
  for (const Case& c : cases) {
    TkxStringTable<std::uint8_t> a, b;
    for (const auto& [key, value] : c.a) a.add(key, value);
    for (const auto& [key, value] : c.b) b.add(key, value);
    EXPECT_EQ(a == b, c.equal) << c.name;
    EXPECT_EQ(b == a, c.equal) << c.name;
  }
}

}  // namespace
}  // namespace kx
