/*
 * Runs the FIFO table beside a plain map-and-queue model, feeding both the same calls and
 * requiring the same answers. One test walks short hand-written sequences and compares after every
 * operation; another drives 40000 generated steps per bound and compares in full at intervals.
 * Both sides must see each put and clear in the same order, because the next eviction depends on
 * all that came before. The last test looks at the table alone, chiefly its storage around a
 * clear.
 */
#include "dictionary/kx_store_fifo_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"

namespace kx {
namespace {

// The hash map and the queue of its keys the table stands in for: a new key
// goes in, then the oldest ones leave while the map holds more than the
// bound (never the new one: it is queued last); a key held is updated in
// place and keeps its place.
template <typename V>
struct TkxMapAndQueue {
  // Kept as given, even 0, where the table itself raises its bound to 1.
  std::size_t limit;
  std::unordered_map<std::u16string, V> map;
  std::deque<std::u16string> order;

  // Answers the number of keys evicted, as the table's put does, so the two results can be
  // compared directly.
  std::size_t put(const std::u16string& key, const V& value) {
    auto [it, added] = map.try_emplace(key, value);
    if (!added) {
      it->second = value;
      return 0;
    }
    std::size_t dropped = 0;
    while (map.size() > limit) {
      // Reached with a limit of 0: putting b after a erases a and counts 1, yet the map still
      // holds b and the queue is empty. The new entry is kept and not counted, which matches a
      // table bounded at one.
      if (order.empty()) {
        map.clear();
        map.emplace(key, value);
        break;
      }
      map.erase(order.front());
      order.pop_front();
      ++dropped;
    }
    order.push_back(key);
    return dropped;
  }
  void clear() {
    map.clear();
    order.clear();
  }
};

struct Op {
  std::u16string key;  // empty with clear: the table emptied
  int value = 0;
  bool clear = false;
};

// The keys should include ones already evicted, so that absence is compared as well as presence. A
// failed ASSERT leaves only this function; the caller carries on.
void expect_same(const TkxFifoTextTable<int>& table, const TkxMapAndQueue<int>& reference,
                 const std::vector<std::u16string>& keys) {
  ASSERT_EQ(table.size(), reference.map.size());
  for (const std::u16string& key : keys) {
    const int* held = table.find(key);
    const auto it = reference.map.find(key);
    ASSERT_EQ(held != nullptr, it != reference.map.end()) << u8(key);
    if (held != nullptr) {
      EXPECT_EQ(*held, it->second) << u8(key);
    }
  }
  std::vector<std::u16string> oldest_first;
  // The views point into the table's own buffer, so each key is copied into a string.
  table.for_each([&](std::u16string_view key, int) { oldest_first.emplace_back(key); });
  EXPECT_EQ(oldest_first, std::vector<std::u16string>(reference.order.begin(), reference.order.end()));
}

TEST(StoreFifoTable, AnswersWhatTheMapAndItsQueueAnswered) {
  // Long enough that a single key outgrows the buffer short keys leave behind.
  const std::u16string long_key(1500, u'长');
  struct Case {
    const char* name;
    std::size_t limit;
    std::vector<Op> ops;
  };
  const Case cases[] = {
      {"under the bound", 4, {{u"a", 1}, {u"b", 2}, {u"", 3}, {u"a", 4}}},
      {"the oldest leaves at the bound", 2, {{u"a", 1}, {u"b", 2}, {u"c", 3}, {u"d", 4}}},
      {"a key stored again keeps its place and leaves first", 2, {{u"a", 1}, {u"b", 2}, {u"a", 9}, {u"c", 3}}},
      {"a bound of one", 1, {{u"a", 1}, {u"b", 2}, {u"b", 5}, {u"c", 3}}},
      {"a bound of none keeps the newest", 0, {{u"a", 1}, {u"b", 2}, {u"c", 3}}},
      {"emptied, then filled again", 2, {{u"a", 1}, {u"b", 2}, {u"c", 3}, {{}, 0, true}, {u"c", 4}, {u"a", 5}}},
      {"long keys past the bound",
       2,
       {{long_key, 1}, {long_key + u"x", 2}, {long_key + u"y", 3}, {u"z", 4}, {long_key, 5}, {long_key + u"w", 6}}},
      {"surrogate pairs and separators", 3, {{u"\U00020000\u0001中", 1}, {u"\u0002\u0002", 2}, {u"\U00020000", 3}}},
      {"a long key comes when short ones have left",
       2,
       {{u"a", 1},
        {u"b", 2},
        {u"c", 3},
        {u"d", 4},
        {long_key, 5},
        {u"e", 6},
        {long_key + u"q", 7},
        {u"f", 8},
        {u"g", 9},
        {long_key, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxFifoTextTable<int> table(c.limit);
    TkxMapAndQueue<int> reference{c.limit, {}, {}};
    std::vector<std::u16string> keys;
    for (const Op& op : c.ops) {
      if (op.clear) {
        table.clear();
        reference.clear();
      } else {
        keys.push_back(op.key);
        EXPECT_EQ(table.put(op.key, op.value), reference.put(op.key, op.value)) << u8(op.key);
      }
      expect_same(table, reference, keys);
    }
  }
}

// Many keys through a small bound: long probe runs, keys leaving from the
// middle of them, the ring wrapping and the key buffer compacted many times.
TEST(StoreFifoTable, AnswersWhatTheMapAndItsQueueAnsweredOverALongRun) {
  // The number comes first and the padding holds no digits, so the keys stay distinct while their
  // lengths vary widely.
  std::vector<std::u16string> keys;
  for (int i = 0; i < 3000; ++i) {
    std::u16string key = u"k" + int_to_text(i);
    if (i % 7 == 0) key += std::u16string(static_cast<std::size_t>(i % 60), u'字');
    if (i % 501 == 0) key += std::u16string(2000, u'x');
    keys.push_back(key);
  }
  // Each bound is below the 700 frequently drawn keys, so evictions go on throughout. At 512
  // entries the index has 1024 slots, exactly its half-full ceiling.
  for (const std::size_t limit : {std::size_t{1}, std::size_t{97}, std::size_t{512}}) {
    SCOPED_TRACE(limit);
    TkxFifoTextTable<int> table(limit);
    TkxMapAndQueue<int> reference{limit, {}, {}};
    std::uint32_t state = 12345;
    for (int step = 0; step < 40000; ++step) {
      // Unsigned overflow wraps, so the fixed seed gives the same sequence on every run. The pick
      // drops the low bits, which repeat with short periods in such a generator.
      state = state * 1103515245u + 12345u;
      // Most keys come from a small set, so that many are stored while held.
      const std::size_t pick = (state >> 8) % (step % 3 == 0 ? keys.size() : 700);
      const int value = static_cast<int>(state >> 4);
      ASSERT_EQ(table.put(keys[pick], value), reference.put(keys[pick], value)) << step;
      // Looks up all 3000 keys, so it runs only eight times per bound.
      if (step % 5000 == 4999) expect_same(table, reference, keys);
      // Clears midway, leaving 19999 steps to refill the emptied table.
      if (step == 20000) {
        table.clear();
        reference.clear();
      }
    }
    expect_same(table, reference, keys);
    EXPECT_LE(table.size(), limit);
  }
}

TEST(StoreFifoTable, EmptiedItHoldsNothingAndLetsItsStorageGo) {
  TkxFifoTextTable<int> table(8);
  // Not just the object's size: a string may report inline capacity even when empty.
  const std::size_t empty_bytes = table.bytes();
  // No index exists yet, so find must answer from the size alone.
  EXPECT_EQ(table.find(u"a"), nullptr);
  // Fills the bound exactly, so nothing is evicted and key3 is still held below.
  for (int i = 0; i < 8; ++i) table.put(u"key" + int_to_text(i), i);
  EXPECT_GT(table.bytes(), empty_bytes);
  *table.find(u"key3") = 30;
  EXPECT_EQ(*table.find(u"key3"), 30);
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find(u"key3"), nullptr);
  EXPECT_EQ(table.bytes(), empty_bytes);
}

}  // namespace
}  // namespace kx
