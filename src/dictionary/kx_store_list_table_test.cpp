/*
 * Drives the packed containers of lists through stores, lookups and removals and compares what
 * they give back with the lists that went in or with a reference cache. The table tests check
 * hits, misses, replaced keys and the emptying at the bound by hand-picked cases. The cache test
 * runs one pseudo-random sequence of operations through the packed cache and the node-based one in
 * lockstep, so any difference in eviction or order shows up as a mismatch. The last test sends
 * completion records through their own codec.
 */
#include "dictionary/kx_store_list_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "dictionary/kx_store_completions.h"
#include "dictionary/testing/kx_same_completions.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;
using TextTable = TkxPackedListTable<TkxPackedTextCodec>;

TEST(PackedListTable, AnswersTheListsAMapWouldHold) {
  const struct {
    const char16_t* key;
    Strings list;
  } cases[] = {
      {u"zhong\u0001"
       u"5",
       {u"国", u"间", u"，"}},
      {u"empty", {}},
      {u"", {u"first"}},
      {u"long", {u"a text longer than any short string keeps", u"", u"\U00020000\U0002A6D6"}},
      {u"nul", {std::u16string(3, u'\0'), std::u16string(1, u'\uFFFF')}},
  };
  TextTable table;
  for (const auto& c : cases) table.store(c.key, c.list, 100);
  EXPECT_EQ(table.size(), std::size(cases));
  for (const auto& c : cases) {
    // The stale entry shows that a hit replaces the output rather than appending to it; for the
    // key with an empty list, the output has to end up empty.
    Strings out = {u"stale"};
    ASSERT_TRUE(table.find(c.key, out)) << u8(c.key);
    EXPECT_EQ(out, c.list) << u8(c.key);
  }
  Strings untouched = {u"kept"};
  EXPECT_FALSE(table.find(u"missing", untouched));
  EXPECT_EQ(untouched, (Strings{u"kept"}));
  // A key stored again answers its new list.
  table.store(u"empty", {u"now"}, 100);
  Strings out;
  ASSERT_TRUE(table.find(u"empty", out));
  EXPECT_EQ(out, (Strings{u"now"}));
  EXPECT_EQ(table.size(), std::size(cases));
}

TEST(PackedListTable, IsEmptiedWholeOnceItHoldsMoreThanItsBound) {
  TextTable table;
  // The limit is 2, and store() clears when the size is above it: the sizes seen before each store
  // are 0, 1 and 2, so nothing is cleared here. The store of d below sees 3, empties the table and
  // leaves d alone.
  for (const char16_t* key : {u"a", u"b", u"c"}) table.store(key, {key}, 2);
  // Three lists: the bound is checked before a list is added.
  EXPECT_EQ(table.size(), 3u);
  Strings out;
  EXPECT_TRUE(table.find(u"a", out));
  table.store(u"d", {u"d"}, 2);
  EXPECT_EQ(table.size(), 1u);
  for (const char16_t* gone : {u"a", u"b", u"c"}) EXPECT_FALSE(table.find(gone, out)) << u8(gone);
  ASSERT_TRUE(table.find(u"d", out));
  EXPECT_EQ(out, (Strings{u"d"}));
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.find(u"d", out));
}

// ---- the least-recently-used cache of packed lists ----

using TextLists = std::vector<std::pair<std::u16string, Strings>>;

// Copies each key, since the view handed to the callback belongs to the cache. The entries keep
// their visiting order, so comparing two results also compares recency.
template <typename Cache>
TextLists lists_of(const Cache& cache) {
  TextLists entries;
  cache.for_each(
      [&](std::u16string_view key, const Strings& list) { entries.emplace_back(std::u16string(key), list); });
  return entries;
}

// Both caches through the same stores, hits and erasures of many keys with
// lists of many lengths (empty, short texts, texts with heap blocks): the same
// answers, the same byte count, and every 200 steps the same entries in the
// same order. Entries leave from everywhere, so the buffer is compacted many
// times.
TEST(PackedLruCache, KeepsWhatTheNodeCacheKeepsInTheSameOrder) {
  // The first pair sets a byte bound that the lists can reach; in the second, 1 << 30 bytes is far
  // out of reach, so the bound of 50 entries does the evicting.
  for (const auto& [entries, bytes] : {std::pair<std::size_t, std::size_t>{300, 60000}, {50, 1 << 30}}) {
    SCOPED_TRACE(entries);
    TkxLruCache<Strings> nodes(entries, bytes);
    TkxPackedLruCache<TkxPackedTextCodec> packed(entries, bytes);
    std::uint32_t state = 11;
    for (int step = 0; step < 20000; ++step) {
      // Unsigned arithmetic wraps, so the fixed seed gives the same sequence on each run. The
      // first step turns 11 into 3548745448, which gives key q186, kind 1 and the two texts 路路0
      // and 路1.
      state = state * 1103515245u + 12345u;
      const std::u16string key = u"q" + int_to_text(static_cast<std::int64_t>((state >> 8) % 700));
      // Kinds 0 to 4 store, 5 to 8 look up and 9 erases.
      const std::uint32_t kind = (state >> 24) % 10;
      if (kind < 5) {
        Strings list;
        for (std::uint32_t i = 0; i < (state >> 4) % 6; ++i)
          list.push_back(std::u16string(static_cast<std::size_t>((state >> (i + 2)) % 20), u'路') + int_to_text(i));
        nodes.put(key, list);
        packed.put(key, list);
      } else if (kind < 9) {
        Strings a = {u"stale"};
        Strings b = {u"stale"};
        // A hit also makes the entry the most recent, so lookups influence later evictions. Both
        // outputs start alike, so the next check covers misses too.
        ASSERT_EQ(nodes.get(key, a), packed.get(key, b)) << step;
        ASSERT_EQ(a, b) << step;
      } else {
        nodes.erase(key);
        packed.erase(key);
      }
      ASSERT_EQ(packed.size(), nodes.size()) << step;
      ASSERT_EQ(packed.bytes(), nodes.bytes()) << step;
      ASSERT_EQ(packed.contains(key), nodes.contains(key)) << step;
      if (step % 200 == 0) {
        ASSERT_EQ(lists_of(packed), lists_of(nodes)) << step;
      }
    }
    EXPECT_EQ(lists_of(packed), lists_of(nodes));
    // The estimate counts the cost of node-based entries, while the packed buffers should take
    // less than that.
    EXPECT_LT(packed.buffer_bytes(), packed.bytes());
    packed.clear();
    EXPECT_TRUE(packed.empty());
    EXPECT_EQ(packed.bytes(), 0u);
  }
}

TkxOneKeyCompletion base_completion(std::u16string text, std::u16string pinyin, std::int32_t weight,
                                    TkxOneKeyCompletionSource source) {
  TkxOneKeyCompletion c = zeroed_completion();
  c.text = std::move(text);
  c.full_pinyin = std::move(pinyin);
  c.weight = weight;
  c.source = source;
  return c;
}

TEST(PackedListTable, BaseCompletionsComeBackFieldForField) {
  // The rows cover a text outside the basic plane, an empty text, an empty pinyin, a negative
  // weight and both ends of the 32-bit range, so a codec that dropped a sign or the upper half of
  // a weight would fail.
  const TkxOneKeyCompletionList list = {
      base_completion(u"中国人民银行", u"zhongguorenminyinhang", 990, okcs_base_exact),
      base_completion(u"\U00020000", u"", -7, okcs_user_exact),
      base_completion(u"", u"a", INT32_MIN, okcs_none),
      base_completion(u"人", u"ren", INT32_MAX, okcs_base_exact),
  };
  TkxPackedListTable<TkxBaseCompletionCodec> table;
  table.store(u"k", list, 10);
  TkxOneKeyCompletionList out;
  ASSERT_TRUE(table.find(u"k", out));
  testing::expect_same_completions(out, list);
}

}  // namespace
}  // namespace kx
