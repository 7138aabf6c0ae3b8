#include "dictionary/kx_store_lru_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"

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

// ---- the flat cache of plain values ----

// Every entry, the most recent first, with its value.
template <typename Cache>
std::vector<std::pair<std::u16string, int>> entries_of(const Cache& cache) {
  std::vector<std::pair<std::u16string, int>> entries;
  cache.for_each([&](std::u16string_view key, int value) { entries.emplace_back(std::u16string(key), value); });
  return entries;
}

struct TkxLruOp {
  enum Kind { put, get, find, erase, clear } kind;
  std::u16string key;
  int value = 0;
};

// Both caches after the same operations: the same answers, the same byte
// count, and (every `walk_every` operations and at the end) the same entries
// in the same order.
void run_both(std::size_t entries, std::size_t bytes, const std::vector<TkxLruOp>& ops, int walk_every = 1) {
  TkxLruCache<int> nodes(entries, bytes);
  TkxFlatLruCache<int> flat(entries, bytes);
  int step = 0;
  for (const TkxLruOp& op : ops) {
    SCOPED_TRACE(step++);
    switch (op.kind) {
      case TkxLruOp::put:
        nodes.put(op.key, op.value);
        flat.put(op.key, op.value);
        break;
      case TkxLruOp::get: {
        int a = -1;
        int b = -1;
        ASSERT_EQ(nodes.get(op.key, a), flat.get(op.key, b));
        ASSERT_EQ(a, b);
        break;
      }
      case TkxLruOp::find: {
        const int* a = nodes.find(op.key);
        const int* b = flat.find(op.key);
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a != nullptr) {
          ASSERT_EQ(*a, *b);
        }
        break;
      }
      case TkxLruOp::erase:
        nodes.erase(op.key);
        flat.erase(op.key);
        break;
      case TkxLruOp::clear:
        nodes.clear();
        flat.clear();
        break;
    }
    ASSERT_EQ(flat.size(), nodes.size());
    ASSERT_EQ(flat.bytes(), nodes.bytes());
    ASSERT_EQ(flat.contains(op.key), nodes.contains(op.key));
    if (step % walk_every == 0 || step == static_cast<int>(ops.size())) {
      ASSERT_EQ(entries_of(flat), entries_of(nodes));
    }
  }
}

TEST(StoreFlatLruCache, KeepsWhatTheNodeCacheKeepsInTheSameOrder) {
  using Op = TkxLruOp;
  const std::u16string heap_key(40, u'长');  // a key with a heap block of its own
  const std::size_t one = TkxLruCache<int>::k_entry_overhead + cache_value_bytes(std::u16string(u"a")) + sizeof(int);
  struct Case {
    const char* name;
    std::size_t entries;
    std::size_t bytes;
    std::vector<Op> ops;
  };
  const Case cases[] = {
      {"the least recently used leaves at the entry bound",
       3,
       1 << 20,
       {{Op::put, u"a", 1},
        {Op::put, u"b", 2},
        {Op::put, u"c", 3},
        {Op::get, u"a"},
        {Op::put, u"d", 4},
        {Op::find, u"c"},
        {Op::put, u"e", 5},
        {Op::get, u"b"}}},
      {"stored again: replaced and the most recent",
       2,
       1 << 20,
       {{Op::put, u"a", 1}, {Op::put, u"b", 2}, {Op::put, u"a", 7}, {Op::put, u"c", 3}, {Op::get, u"a"}}},
      {"the byte bound drops old entries until the new one fits",
       100,
       3 * one,
       {{Op::put, u"a", 1}, {Op::put, u"b", 2}, {Op::put, u"c", 3}, {Op::put, heap_key, 4}, {Op::put, u"d", 5}}},
      {"an entry larger than the byte bound is not kept",
       10,
       one,
       {{Op::put, u"a", 1}, {Op::put, heap_key, 2}, {Op::get, u"a"}, {Op::put, u"a", 3}}},
      {"no entries allowed", 0, 1 << 20, {{Op::put, u"a", 1}, {Op::get, u"a"}}},
      {"erased, then stored again",
       3,
       1 << 20,
       {{Op::put, u"a", 1},
        {Op::put, u"b", 2},
        {Op::erase, u"a"},
        {Op::erase, u"x"},
        {Op::put, u"c", 3},
        {Op::put, u"a", 4},
        {Op::put, u"d", 5}}},
      {"emptied, then filled again",
       2,
       1 << 20,
       {{Op::put, u"a", 1},
        {Op::put, u"b", 2},
        {Op::clear, u""},
        {Op::get, u"a"},
        {Op::put, u"c", 3},
        {Op::put, u"b", 4},
        {Op::put, u"a", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_both(c.entries, c.bytes, c.ops);
  }
}

// Many keys of many lengths through both bounds: long probe runs, entries
// leaving from the middle of them, records reused and the key buffer
// compacted many times.
TEST(StoreFlatLruCache, KeepsWhatTheNodeCacheKeepsOverALongRun) {
  std::vector<std::u16string> keys;
  for (int i = 0; i < 2000; ++i) {
    std::u16string key = u"k" + int_to_text(i);
    if (i % 3 == 0) key += std::u16string(static_cast<std::size_t>(i % 50), u'字');
    keys.push_back(key);
  }
  std::vector<TkxLruOp> ops;
  std::uint32_t state = 7;
  for (int step = 0; step < 30000; ++step) {
    state = state * 1103515245u + 12345u;
    const std::u16string& key = keys[(state >> 8) % (step % 4 == 0 ? keys.size() : 400)];
    const std::uint32_t kind = (state >> 24) % 10;
    if (step == 15000)
      ops.push_back({TkxLruOp::clear, key});
    else if (kind < 5)
      ops.push_back({TkxLruOp::put, key, static_cast<int>(state >> 4)});
    else if (kind < 7)
      ops.push_back({TkxLruOp::get, key});
    else if (kind < 9)
      ops.push_back({TkxLruOp::find, key});
    else
      ops.push_back({TkxLruOp::erase, key});
  }
  run_both(300, 40000, ops, 250);  // the bytes bind first for long keys, the entries for short ones
  run_both(1000000, 1 << 30, ops, 250);
}

TEST(StoreFlatLruCache, EmptiedItLetsItsBuffersGo) {
  TkxFlatLruCache<int> cache(100, 1 << 20);
  const std::size_t empty = cache.buffer_bytes();
  for (int i = 0; i < 50; ++i) cache.put(u"key" + int_to_text(i), i);
  EXPECT_GT(cache.buffer_bytes(), empty);
  // The buffers hold less than the estimate the bound is kept by.
  EXPECT_LT(cache.buffer_bytes(), cache.bytes());
  cache.clear();
  EXPECT_EQ(cache.buffer_bytes(), empty);
  EXPECT_EQ(cache.bytes(), 0u);
  EXPECT_FALSE(cache.contains(u"key1"));
}

}  // namespace
}  // namespace kx
