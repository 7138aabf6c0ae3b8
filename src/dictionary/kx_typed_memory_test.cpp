/*
 * Exercises typed-run memory from key packing up to its SQLite table. The memory tests teach or
 * load rows, then compare what take_changed returns or what continue_text proposes; counts are
 * chosen around the thresholds of two sightings for storing and three for proposing. take_changed
 * empties the changed set, so each call sees just what happened since the one before. The registry
 * tests share process-wide memories and use paths of their own, and the table tests work on a
 * database in a temporary folder.
 */
#include "dictionary/kx_typed_memory.h"
#include "dictionary/kx_typed_memory_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "common/kx_text.h"
#include "dictionary/kx_sqlite.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

// take_changed iterates an unordered map, so tests compare its rows by text rather than by
// position.
std::map<std::u16string, TkxTypedGram> by_text(const std::vector<TkxTypedGram>& rows) {
  std::map<std::u16string, TkxTypedGram> out;
  for (const TkxTypedGram& r : rows) out[r.text] = r;
  return out;
}

std::u16string continuation_of(const TkxTypedMemory& m, std::u16string_view typed,
                               std::u16string_view allowed_first = u"") {
  TkxTypedContinuation c;
  return m.continue_text(typed, allowed_first, c) ? c.suffix : u"";
}

// --- keys -----------------------------------------------------------------

TEST(TypedGramKeyTest, PacksUnitsLowestFirst) {
  const std::u16string text = u"你好吗呀";
  const std::uint64_t key = pack_typed_gram_key(text, 1, 4);
  EXPECT_EQ(key & 0xFFFF, std::uint64_t{u'你'});
  EXPECT_EQ(key >> 48, std::uint64_t{u'呀'});
  EXPECT_EQ(unpack_typed_gram_key(key), text);
  struct Case {
    int start, length;
    std::u16string text;
  };
  // The last two cases cross the end: from position 3 only two of four units remain, and position
  // 5 yields key 0 with length 0.
  const Case cases[] = {{1, 1, u"你"}, {2, 2, u"好吗"}, {2, 3, u"好吗呀"}, {3, 4, u"吗呀"}, {5, 1, u""}};
  for (const Case& c : cases) {
    const std::uint64_t k = pack_typed_gram_key(text, c.start, c.length);
    EXPECT_EQ(unpack_typed_gram_key(k), c.text);
    EXPECT_EQ(typed_gram_key_length(k), static_cast<int>(c.text.size()));
  }
  // An anchor extended by one unit is the key of the longer text.
  EXPECT_EQ(pack_typed_gram_key(text, 1, 2) | (std::uint64_t{u'吗'} << 32), pack_typed_gram_key(text, 1, 3));
}

TEST(TypedGramKeyTest, AcceptsOnlyTheUnifiedIdeographBlocks) {
  EXPECT_FALSE(is_typed_memory_char(0x33FF));
  EXPECT_TRUE(is_typed_memory_char(0x3400));
  EXPECT_TRUE(is_typed_memory_char(u'中'));
  EXPECT_TRUE(is_typed_memory_char(0x9FFF));
  EXPECT_FALSE(is_typed_memory_char(0xA000));
  EXPECT_FALSE(is_typed_memory_char(u'a'));
  EXPECT_FALSE(is_typed_memory_char(u'，'));
}

// --- learning ---------------------------------------------------------------

TEST(TypedMemoryTest, AGramIsStoredAtItsSecondSightingInASession) {
  TkxTypedMemory m;
  m.learn(u"你好吗", 1, 100);
  // One sighting lives in the session maps alone, so there is no row, no change and no proposal.
  EXPECT_EQ(m.row_count(), 0);
  EXPECT_TRUE(m.take_changed().empty());
  EXPECT_EQ(continuation_of(m, u"你好"), u"");

  m.learn(u"你好吗", 1, 200);
  auto rows = by_text(m.take_changed());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[u"你好吗"], (TkxTypedGram{u"你好吗", 2, 0, 200}));
  // The anchor gets a row at the same moment: one earlier session sighting plus this one gives
  // followed 2.
  EXPECT_EQ(rows[u"你好"], (TkxTypedGram{u"你好", 0, 2, 200}));
  EXPECT_EQ(continuation_of(m, u"你好"), u"");  // a count of 2 proposes nothing yet

  m.learn(u"你好吗", 1, 300);
  rows = by_text(m.take_changed());
  EXPECT_EQ(rows[u"你好吗"], (TkxTypedGram{u"你好吗", 3, 0, 300}));
  EXPECT_EQ(rows[u"你好"], (TkxTypedGram{u"你好", 0, 3, 300}));
  EXPECT_TRUE(m.take_changed().empty());

  TkxTypedContinuation c;
  // The tail is 说你好. No gram starts with those three units, so the lookup falls back to 你好, which
  // explains an anchor length of 2.
  ASSERT_TRUE(m.continue_text(u"我说你好", u"", c));
  EXPECT_EQ(c.suffix, u"吗");
  EXPECT_EQ(c.anchor_chars, 2);
  EXPECT_EQ(c.support, 3);
  EXPECT_EQ(c.total, 3);
}

TEST(TypedMemoryTest, PredictionStartsAtTheThirdUnitAndAfterTheContext) {
  struct Case {
    std::u16string run;
    int new_from;
    std::vector<std::u16string> stored;  // grams stored by the second learn
  };
  // A prediction needs two units before it, so starts 0, 1 and 2 all begin with the third unit.
  // From 4 only 好 is predicted, after 气很 and after 天气很.
  const Case cases[] = {
      {u"天气很好", 1, {u"天气很", u"气很好", u"天气很好"}},
      {u"天气很好", 2, {u"天气很", u"气很好", u"天气很好"}},
      {u"天气很好", 0, {u"天气很", u"气很好", u"天气很好"}},
      {u"天气很好", 4, {u"气很好", u"天气很好"}},
      {u"天气很好", 5, {}},  // past the end: nothing new
      {u"天气", 1, {}},      // too short to predict anything
  };
  for (const Case& c : cases) {
    TkxTypedMemory m;
    m.learn(c.run, c.new_from, 1);
    m.learn(c.run, c.new_from, 2);
    std::vector<std::u16string> grams;
    // Rows that are just anchors have count 0 and are left out; from position 4, 天气很 is stored as
    // an anchor but not as a gram.
    for (const auto& [text, row] : by_text(m.take_changed()))
      if (row.count > 0) grams.push_back(text);
    std::vector<std::u16string> expected = c.stored;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(grams, expected) << u8(c.run) << " from " << c.new_from;
  }
}

TEST(TypedMemoryTest, RunsWithForeignUnitsTeachNothing) {
  // U+20000 takes two surrogate units in UTF-16, both outside the accepted range. In the last run
  // a single foreign unit at the end rejects the three good ones before it.
  const std::u16string runs[] = {u"你好a", u"你好，吗", u"", u"\U00020000你好", u"你好吗\u33FF"};
  for (const std::u16string& run : runs) {
    TkxTypedMemory m;
    for (int i = 0; i < 4; ++i) m.learn(run, 1, i);
    EXPECT_EQ(m.row_count(), 0) << u8(run);
    EXPECT_TRUE(m.take_changed().empty());
  }
}

TEST(TypedMemoryTest, StoredRowsGrowOnEverySighting) {
  TkxTypedMemory m;
  m.load({{u"今天好", 5, 0, 10}, {u"今天", 0, 6, 10}});
  // One learn suffices here: rows with a positive count or followed grow directly, without a
  // second sighting in the session.
  m.learn(u"今天好", 1, 50);
  const auto rows = by_text(m.take_changed());
  EXPECT_EQ(rows.at(u"今天好"), (TkxTypedGram{u"今天好", 6, 0, 50}));
  EXPECT_EQ(rows.at(u"今天"), (TkxTypedGram{u"今天", 0, 7, 50}));
}

TEST(TypedMemoryTest, ASessionForgetsAfterItsUnitLimit) {
  // Fillers of accepted units that share nothing with the probe run.
  auto filler = [](int length) {
    std::u16string s;
    // The pattern repeats after 5,000 units, so long fillers store grams of their own.
    for (int i = 0; i < length; ++i) s.push_back(static_cast<char16_t>(0x6000 + i % 5000));
    return s;
  };
  struct Case {
    int filler_length;
    bool remembered;
  };
  // The probe itself adds 3 units; the maps go once the total passes 32,768.
  const Case cases[] = {{32765, true}, {32766, false}};
  for (const Case& c : cases) {
    TkxTypedMemory m;
    m.learn(u"你好吗", 1, 1);
    m.learn(filler(c.filler_length), 1, 2);
    m.take_changed();
    // After 32,768 units the first sighting still counts and this one stores the gram; after
    // 32,769 the session was emptied and this is a first sighting again.
    m.learn(u"你好吗", 1, 3);
    EXPECT_EQ(by_text(m.take_changed()).count(u"你好吗"), c.remembered ? 1u : 0u) << c.filler_length;
  }
}

TEST(TypedMemoryTest, ClearForgetsRowsAndSession) {
  TkxTypedMemory m;
  m.load({{u"今天好", 5, 0, 10}});
  m.learn(u"你好吗", 1, 1);
  ASSERT_TRUE(m.loaded());
  m.clear();
  EXPECT_FALSE(m.loaded());
  EXPECT_EQ(m.row_count(), 0);
  // Starts at 1 to show that take_pruned writes 0 even when it returns false.
  std::int32_t keep = 1;
  EXPECT_FALSE(m.take_pruned(keep));
  EXPECT_EQ(keep, 0);
  m.learn(u"你好吗", 1, 2);  // the earlier sighting is gone
  EXPECT_TRUE(m.take_changed().empty());
  EXPECT_EQ(continuation_of(m, u"今天"), u"");
}

// --- loading ----------------------------------------------------------------

TEST(TypedMemoryTest, LoadKeepsOnlyValidRows) {
  TkxTypedMemory m;
  m.load({
      {u"好", 9, 0, 1},          // too short
      {u"一二三四五", 9, 0, 1},  // too long
      {u"你a吗", 9, 0, 1},       // foreign unit
      {u"今天好", -4, -2, 1},    // negatives become 0
      {u"明天见", 3, 0, 1},
      {u"明天见", 7, 0, 2},  // a later duplicate wins
  });
  EXPECT_TRUE(m.loaded());
  // 今天好 and 明天见 remain; the three rows with a bad length or unit are skipped and the duplicate
  // shares a key.
  EXPECT_EQ(m.row_count(), 2);
  EXPECT_TRUE(m.take_changed().empty());  // loading changes nothing to write
  TkxTypedContinuation c;
  ASSERT_TRUE(m.continue_text(u"明天", u"", c));
  EXPECT_EQ(c.support, 7);
  EXPECT_EQ(continuation_of(m, u"今天"), u"");

  // A row with count 0 does not enter the index; its learning starts over.
  m.learn(u"今天好", 1, 5);
  EXPECT_TRUE(by_text(m.take_changed()).empty());
}

// --- continuation ------------------------------------------------------------

TEST(TypedMemoryTest, ContinuationStepsAndTheirThresholds) {
  struct Case {
    std::vector<TkxTypedGram> rows;
    std::u16string typed, allowed_first, suffix;
    std::int32_t anchor_chars, support, total;
  };
  // The three numbers are anchor length, support and total of the first step, all zero when
  // nothing is proposed. The first case also sits on the limit: 2*3 against a total of 6 still
  // passes.
  const Case cases[] = {
      // Equal counts: the lower code unit (一 U+4E00 < 丁 U+4E01).
      {{{u"你好丁", 3, 0, 1}, {u"你好一", 3, 0, 1}}, u"你好", u"", u"一", 2, 3, 6},
      // 4 against 3: the first step passes (2*4 >= 7), a later one would
      // need 10*best >= 6*total and fails (40 < 42).
      {{{u"你好吗", 4, 0, 1}, {u"你好呀", 3, 0, 1}, {u"好吗呀", 4, 0, 1}, {u"好吗啊", 3, 0, 1}},
       u"你好",
       u"",
       u"吗",
       2,
       4,
       7},
      // A later step with a clear lead passes (10*5 >= 6*6).
      {{{u"你好吗", 4, 0, 1}, {u"好吗呀", 5, 0, 1}, {u"好吗啊", 1, 0, 1}}, u"你好", u"", u"吗呀", 2, 4, 4},
      // The anchor's own sightings raise the denominator.
      {{{u"你好吗", 4, 0, 1}, {u"你好", 0, 9, 1}}, u"你好", u"", u"", 0, 0, 0},
      {{{u"你好吗", 4, 0, 1}, {u"你好", 0, 8, 1}}, u"你好", u"", u"吗", 2, 4, 8},
      // A three-unit anchor comes first, the two-unit one is the fallback.
      {{{u"我你好吗", 3, 0, 1}, {u"你好呀", 9, 0, 1}}, u"我你好", u"", u"吗", 3, 3, 3},
      {{{u"我你好吗", 3, 0, 1}, {u"你好呀", 9, 0, 1}}, u"他你好", u"", u"呀", 2, 9, 9},
      // Only trailing Chinese characters anchor.
      {{{u"你好吗", 3, 0, 1}}, u"abc你好", u"", u"吗", 2, 3, 3},
      {{{u"你好吗", 3, 0, 1}}, u"你好a", u"", u"", 0, 0, 0},
      {{{u"你好吗", 3, 0, 1}}, u"好", u"", u"", 0, 0, 0},
      // allowed_first constrains the first unit only.
      {{{u"你好吗", 3, 0, 1}, {u"好吗呀", 3, 0, 1}}, u"你好", u"吗", u"吗呀", 2, 3, 3},
      {{{u"你好吗", 3, 0, 1}, {u"好吗呀", 3, 0, 1}}, u"你好", u"呀", u"", 0, 0, 0},
      // The first step falls back to a shorter anchor when the longer one's
      // best unit is not allowed.
      {{{u"我你好吗", 3, 0, 1}, {u"你好呀", 3, 0, 1}}, u"我你好", u"呀", u"呀", 2, 3, 3},
  };
  for (const Case& c : cases) {
    TkxTypedMemory m;
    m.load(c.rows);
    TkxTypedContinuation out;
    // A leftover value shows that the result is reset on entry, also when the lookup fails.
    out.suffix = u"stale";
    EXPECT_EQ(m.continue_text(c.typed, c.allowed_first, out), !c.suffix.empty()) << u8(c.typed);
    EXPECT_EQ(out.suffix, c.suffix) << u8(c.typed);
    EXPECT_EQ(out.anchor_chars, c.anchor_chars) << u8(c.typed);
    EXPECT_EQ(out.support, c.support) << u8(c.typed);
    EXPECT_EQ(out.total, c.total) << u8(c.typed);
  }
}

TEST(TypedMemoryTest, ContinuationStopsAtEightUnits) {
  TkxTypedMemory m;
  // The three grams form a ring, 一二 to 三, 二三 to 一, 三一 to 二, so without the cap the loop would not
  // end.
  m.load({{u"一二三", 5, 0, 1}, {u"二三一", 5, 0, 1}, {u"三一二", 5, 0, 1}});
  EXPECT_EQ(continuation_of(m, u"一二"), u"三一二三一二三一");
}

// --- the self-cut -------------------------------------------------------------

// 80,000 three-unit rows, each with an anchor of its own.
std::vector<TkxTypedGram> full_memory(std::int64_t (*last_used)(int), std::int32_t (*count)(int)) {
  std::vector<TkxTypedGram> rows;
  rows.reserve(TkxTypedMemory::k_max_rows);
  for (int i = 0; i < TkxTypedMemory::k_max_rows; ++i) {
    // i % 300 and i / 300 together are unique for each i. The second unit sits higher in the
    // packed key, so keys rise with the index; the by-key case depends on this.
    std::u16string text{static_cast<char16_t>(0x5000 + i % 300), static_cast<char16_t>(0x5000 + i / 300), u'\x6000'};
    rows.push_back({text, count(i), 0, last_used(i)});
  }
  return rows;
}

// Builds the first two units of row i in full_memory; both formulas have to stay in step.
std::u16string anchor_of(int i) {
  return {static_cast<char16_t>(0x5000 + i % 300), static_cast<char16_t>(0x5000 + i / 300)};
}

TEST(TypedMemoryTest, LearningPastTheLimitCutsToTheNewestRows) {
  struct Case {
    const char* name;
    std::int64_t (*last_used)(int);
    std::int32_t (*count)(int);
    std::vector<int> gone, kept;  // indices of loaded rows
  };
  // The new gram and its anchor bring the memory to 80,002 rows, so 8,002
  // rows go: the oldest, among equally old ones the least counted, and among
  // full ties the highest keys (here: the highest indices).
  const Case cases[] = {
      {"by age",
       [](int i) { return std::int64_t{1000} + i; },
       [](int) { return std::int32_t{3}; },
       {0, 8001},
       {8002, 79999}},
      {"by count",
       [](int) { return std::int64_t{1000}; },
       [](int i) { return std::int32_t{i < 8002 ? 3 : 4}; },
       {0, 8001},
       {8002, 79999}},
      {"by key",
       [](int) { return std::int64_t{1000}; },
       [](int) { return std::int32_t{3}; },
       {71998, 79999},
       {0, 71997}},
  };
  // Of the 72,000 rows kept two are the new ones, which leaves 71,998 loaded rows: by key those
  // are the indices 0 to 71997. Counts are at least 3 so that a kept row can still be proposed.
  for (const Case& c : cases) {
    TkxTypedMemory m;
    m.load(full_memory(c.last_used, c.count));
    ASSERT_EQ(m.row_count(), TkxTypedMemory::k_max_rows);
    // A first sighting adds no row, so the memory stays at its limit and nothing is cut.
    m.learn(u"龙凤呈", 1, 1000000);
    std::int32_t keep = 0;
    EXPECT_FALSE(m.take_pruned(keep));
    // The second sighting adds two rows and triggers the cut. Its time is later than any loaded
    // one, so the new rows survive.
    m.learn(u"龙凤呈", 1, 1000001);

    EXPECT_EQ(m.row_count(), TkxTypedMemory::k_pruned_rows) << c.name;
    ASSERT_TRUE(m.take_pruned(keep));
    EXPECT_EQ(keep, TkxTypedMemory::k_pruned_rows);
    EXPECT_FALSE(m.take_pruned(keep));
    const auto changed = by_text(m.take_changed());
    EXPECT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed.count(u"龙凤呈"), 1u);
    EXPECT_EQ(changed.count(u"龙凤"), 1u);

    for (int i : c.gone) EXPECT_EQ(continuation_of(m, anchor_of(i)), u"") << c.name << " " << i;
    for (int i : c.kept) EXPECT_EQ(continuation_of(m, anchor_of(i)), u"\x6000") << c.name << " " << i;
  }
}

TEST(TypedMemoryTest, LoadStopsAtTheRowLimit) {
  auto rows = full_memory([](int) { return std::int64_t{1}; }, [](int) { return std::int32_t{3}; });
  rows.push_back({u"龙凤呈", 3, 0, 1});
  TkxTypedMemory m;
  m.load(rows);
  EXPECT_EQ(m.row_count(), TkxTypedMemory::k_max_rows);
  EXPECT_EQ(continuation_of(m, u"龙凤"), u"");
  std::int32_t keep = 0;
  EXPECT_FALSE(m.take_pruned(keep));  // loading never cuts
}

// --- sharing ------------------------------------------------------------------

TEST(TypedMemoryRegistryTest, OneMemoryPerUserDatabasePath) {
  TkxTypedMemory* a = shared_typed_memory(u"/data/Registry_Test/User.db");
  ASSERT_NE(a, nullptr);
  // Case and surrounding blanks differ, but trimming and ASCII lower-casing lead to the same key.
  EXPECT_EQ(shared_typed_memory(u"  /data/registry_test/user.DB\t"), a);
  TkxTypedMemory* other = shared_typed_memory(u"/data/registry_test/other.db");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, a);
  EXPECT_NE(shared_typed_memory(u""), nullptr);

  // What one store learns, another store of the same database sees.
  a->learn(u"春眠不觉晓", 1, 1);
  a->learn(u"春眠不觉晓", 1, 2);
  // The third learn brings the counts to 3, the least that continue_text proposes.
  a->learn(u"春眠不觉晓", 1, 3);
  // 春眠 gives 不; from then on three-unit anchors take over, 春眠不 for 觉 and 眠不觉 for 晓.
  EXPECT_EQ(continuation_of(*shared_typed_memory(u"/DATA/registry_test/user.db"), u"春眠"), u"不觉晓");
  EXPECT_EQ(continuation_of(*other, u"春眠"), u"");
}

TEST(TypedMemoryRegistryTest, ConcurrentLearnersShareOneCount) {
  TkxTypedMemory* m = shared_typed_memory(u"/data/registry_test/concurrent.db");
  // The memory outlives a single test run within the process, so old rows and session sightings
  // are cleared first.
  m->clear();
  constexpr int kThreads = 4;
  constexpr int kLearns = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([m] {
      for (int i = 0; i < kLearns; ++i) m->learn(u"风和日丽", 1, 7);
    });
  for (std::thread& t : threads) t.join();
  const auto rows = by_text(m->take_changed());
  // 4 * 50 = 200 learns. The sighting held back in the session is included, because a stored count
  // starts at 2.
  EXPECT_EQ(rows.at(u"风和日").count, kThreads * kLearns);
  EXPECT_EQ(rows.at(u"风和日丽").count, kThreads * kLearns);
  EXPECT_EQ(rows.at(u"风和").followed, kThreads * kLearns);
}

// --- the stored table -----------------------------------------------------------

class TypedGramTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TkxSqliteConnection>(dir_.file16("user.db"));
    // The primary key on text is what lets INSERT OR REPLACE overwrite an existing row.
    ASSERT_TRUE(
        db_->exec(u"CREATE TABLE dict_user_typed_gram(text TEXT PRIMARY KEY, count INTEGER NOT NULL DEFAULT 0, "
                  u"followed INTEGER NOT NULL DEFAULT 0, last_used INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID"));
  }
  // Declared before db_, so the connection is destroyed before the folder object.
  TkxTempFolder dir_{"kx_typed_memory_test"};
  std::unique_ptr<TkxSqliteConnection> db_;
};

TEST_F(TypedGramTableTest, WritesReplaceAndReadBackNewestFirst) {
  write_typed_grams(*db_, {{u"你好吗", 2, 0, 100}, {u"你好", 0, 2, 100}, {u"今天好", 5, 0, 300}});
  // 你好吗 is overwritten and moves ahead of 你好. The date value exceeds 2,147,483,647 and so checks
  // the 64-bit binding and read.
  write_typed_grams(*db_, {{u"你好吗", 3, 0, 200}, {u"明天见", 4, 1, 4102444800}});  // 2100-01-01
  const std::vector<TkxTypedGram> expected{
      {u"明天见", 4, 1, 4102444800}, {u"今天好", 5, 0, 300}, {u"你好吗", 3, 0, 200}, {u"你好", 0, 2, 100}};
  EXPECT_EQ(read_typed_grams(*db_), expected);

  delete_typed_grams_beyond(*db_, 2);
  const std::vector<TkxTypedGram> kept{expected[0], expected[1]};
  EXPECT_EQ(read_typed_grams(*db_), kept);
}

TEST_F(TypedGramTableTest, MemoryRoundTripThroughTheTable) {
  TkxTypedMemory first;
  // Three learns reach the count needed for a proposal.
  for (int i = 0; i < 3; ++i) first.learn(u"海内存知己", 1, 1000 + i);
  write_typed_grams(*db_, first.take_changed());

  TkxTypedMemory second;
  second.load(read_typed_grams(*db_));
  EXPECT_EQ(second.row_count(), first.row_count());
  EXPECT_EQ(continuation_of(second, u"海内"), u"存知己");
}

// SQLite cannot prepare a statement on a missing table, so each function ends at its ok() check.
TEST_F(TypedGramTableTest, MissingTableReadsNothing) {
  ASSERT_TRUE(db_->exec(u"DROP TABLE dict_user_typed_gram"));
  EXPECT_TRUE(read_typed_grams(*db_).empty());
  write_typed_grams(*db_, {{u"你好吗", 2, 0, 100}});  // silently skipped
  delete_typed_grams_beyond(*db_, 1);
  EXPECT_TRUE(read_typed_grams(*db_).empty());
}

}  // namespace
}  // namespace kx
