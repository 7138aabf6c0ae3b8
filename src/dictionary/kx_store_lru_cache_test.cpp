#include "dictionary/kx_store_lru_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace kx {
namespace {

TkxCandidateList list_of(std::size_t count, const std::u16string& text) {
  TkxCandidateList list(count);
  for (TkxCandidate& c : list) c.text = text;
  return list;
}

std::size_t entry_bytes(const std::u16string& key, const TkxCandidateList& value) {
  return TkxLruCache<TkxCandidateList>::k_entry_overhead + cache_value_bytes(key) + cache_value_bytes(value);
}

TEST(StoreLruCache, AHitKeepsAnEntryAndTheLeastRecentlyUsedGoesFirst) {
  TkxLruCache<int> cache(3, 1 << 20);
  cache.put(u"a", 1);
  cache.put(u"b", 2);
  cache.put(u"c", 3);
  int value = 0;
  ASSERT_TRUE(cache.get(u"a", value));  // a is now the most recent
  EXPECT_EQ(value, 1);
  cache.put(u"d", 4);  // b, the least recently used, goes
  EXPECT_FALSE(cache.contains(u"b"));
  EXPECT_TRUE(cache.contains(u"a"));
  EXPECT_TRUE(cache.contains(u"c"));
  EXPECT_TRUE(cache.contains(u"d"));
  EXPECT_EQ(cache.size(), 3u);

  cache.put(u"c", 30);  // storing again replaces and refreshes
  cache.put(u"e", 5);   // a goes now
  EXPECT_FALSE(cache.contains(u"a"));
  ASSERT_TRUE(cache.get(u"c", value));
  EXPECT_EQ(value, 30);
  EXPECT_EQ(cache.size(), 3u);
}

TEST(StoreLruCache, FindIsAHitWithoutACopy) {
  TkxLruCache<int> cache(2, 1 << 20);
  EXPECT_EQ(cache.find(u"a"), nullptr);
  cache.put(u"a", 1);
  cache.put(u"b", 2);
  const int* held = cache.find(u"a");  // a is now the most recent
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, 1);
  cache.put(u"c", 3);  // so b goes
  EXPECT_FALSE(cache.contains(u"b"));
  ASSERT_NE(cache.find(u"a"), nullptr);
  EXPECT_EQ(*cache.find(u"c"), 3);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(StoreLruCache, TheByteBoundDropsOldEntriesUntilTheNewOneFits) {
  const TkxCandidateList small = list_of(2, u"中国");
  const TkxCandidateList large = list_of(40, u"一个比较长的候选词文本");
  const std::size_t small_bytes = entry_bytes(u"k0", small);
  // Room for four small lists by bytes, though the entry bound allows 100.
  TkxLruCache<TkxCandidateList> cache(100, 4 * small_bytes);
  for (int i = 0; i < 6; ++i) cache.put(u"k" + std::u16string(1, char16_t(u'0' + i)), small);
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_FALSE(cache.contains(u"k0"));
  EXPECT_FALSE(cache.contains(u"k1"));
  EXPECT_TRUE(cache.contains(u"k5"));
  EXPECT_LE(cache.bytes(), cache.byte_limit());
  EXPECT_EQ(cache.bytes(), 4 * small_bytes);

  // A value larger than the whole bound is not kept and costs nothing.
  ASSERT_GT(entry_bytes(u"big", large), cache.byte_limit());
  cache.put(u"big", large);
  EXPECT_FALSE(cache.contains(u"big"));
  EXPECT_EQ(cache.size(), 4u);

  // Replacing an entry with a larger value counts the new size only.
  TkxLruCache<TkxCandidateList> roomy(100, 1 << 20);
  roomy.put(u"k", small);
  roomy.put(u"k", large);
  EXPECT_EQ(roomy.size(), 1u);
  // The cache holds a copy, whose buffers are no larger than their contents.
  const TkxCandidateList copy = large;
  EXPECT_EQ(roomy.bytes(), entry_bytes(u"k", copy));
  EXPECT_LE(roomy.bytes(), entry_bytes(u"k", large));
  roomy.erase(u"k");
  EXPECT_EQ(roomy.bytes(), 0u);
  EXPECT_TRUE(roomy.empty());
}

TEST(StoreLruCache, ClearEmptiesEntriesAndBytes) {
  TkxLruCache<std::u16string> cache(10, 1 << 16);
  cache.put(u"a", u"a long value that leaves the small buffer");
  cache.clear();
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(cache.bytes(), 0u);
  std::u16string out;
  EXPECT_FALSE(cache.get(u"a", out));
  cache.put(u"a", u"x");
  EXPECT_TRUE(cache.get(u"a", out));
  EXPECT_EQ(out, u"x");
}

}  // namespace
}  // namespace kx
