/*
 * Exercises the store's maintenance steps on SQLite files that the fixture writes, then reads the
 * user file back with plain SQL or looks into the store's own state. Most tests write a base and a
 * user file, open a store fully or deferred, and compare row counts, surviving rows or cache
 * contents. The seeding and dropping tests that call their step by hand build the store with
 * pruning off, so that the open has not already done the work. The last two tests need no store
 * and check the Han-text helpers and the failure path of the word count.
 */
#include "dictionary/kx_store_maintenance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

class StoreMaintenanceTest : public ::testing::Test {
 protected:
  // The current clock is a process-wide pointer to a fixture member, so TearDown must clear it
  // before m_clock is destroyed; otherwise the next user would read a dead object.
  void SetUp() override { set_current_clock(&m_clock); }
  void TearDown() override { set_current_clock(nullptr); }

  // Builds a store on the fixture's two files without opening it, because the kind of open is what
  // many tests vary. Files must be written before the open, not before this call.
  std::unique_ptr<TkxSqliteDictionary> make_store(bool prune = true) {
    return std::make_unique<TkxSqliteDictionary>(m_fx.base_path(), m_fx.user_path(), prune);
  }
  // Reads the file by its path through the fixture and not through the store, so a test sees what
  // was really written and not what a cache remembers.
  std::int64_t user_int(const std::u16string& sql) { return m_fx.query_int(m_fx.user_path(), sql); }
  std::u16string user_text(const std::u16string& sql) { return m_fx.query_text(m_fx.user_path(), sql); }

  TkxManualClock m_clock{50000};
  TkxFixtureDictionary m_fx;
};

// n rows whose last_used runs 0 .. n-1, so the oldest are the lowest.
std::u16string fill_rows_sql(const std::u16string& table, const std::u16string& columns, const std::u16string& values,
                             std::int64_t n) {
  // The recursion emits 0 first and tests the bound for the following value, so n must be at least
  // 1: n = 3 gives 0, 1, 2, but n = 0 would still give one row.
  return u"WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < " + int_to_text(n) +
         u") INSERT INTO " + table + u"(" + columns + u") SELECT " + values + u" FROM seq;";
}

// One table with the marks its prune works between. The values are SQL expressions over the
// counter i and must give distinct keys, with i itself as last_used.
struct PruneCase {
  const char16_t* table;
  const char16_t* columns;
  const char16_t* values;
  std::int64_t high_mark;
  std::int64_t keep;
};

// The context choice table is left out because a full open does not trim it; it has its own test
// below.
const PruneCase k_prune_cases[] = {
    {u"dict_user_bigram", u"left_text, text, commit_count, last_used", u"'l' || i, 't' || i, 1, i", 50000, 45000},
    {u"dict_user_trigram", u"prev_prev_text, prev_text, text, commit_count, last_used",
     u"'a' || i, 'b' || i, 'c' || i, 1, i", 80000, 70000},
    {u"dict_user_query_path", u"query_pinyin, path_text, commit_count, last_used", u"'q' || i, 'p' || i, 1, i", 60000,
     52000},
    {u"dict_user_query_path_penalty", u"query_pinyin, path_text, penalty, last_used", u"'q' || i, 'p' || i, 1, i",
     60000, 52000},
};

TEST_F(StoreMaintenanceTest, FullOpenTrimsGrownTablesToTheirLowMarkOldestFirst) {
  m_fx.write_base({{{u"ni", u"你", 1}}});
  for (const PruneCase& c : k_prune_cases) {
    // Both sides of the mark: 50001 bigram rows are cut to 45000, while exactly 50000 stay
    // untouched.
    for (const std::int64_t n : {c.high_mark + 1, c.high_mark}) {
      SCOPED_TRACE(u8(c.table) + " " + std::to_string(n));
      m_fx.write_user({});
      // Emptying the table first makes the filled rows the whole content, so the expected counts
      // hold whatever the fresh user file contains.
      ASSERT_TRUE(m_fx.exec(m_fx.user_path(), u"DELETE FROM " + std::u16string(c.table) + u";" +
                                                  fill_rows_sql(c.table, c.columns, c.values, n)));
      auto store = make_store(false);  // the table prunes do not depend on entry pruning
      ASSERT_TRUE(store->open());
      const std::u16string table = c.table;
      const std::int64_t expected = n > c.high_mark ? c.keep : n;
      EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM " + table), expected);
      // Since last_used starts at 0 without gaps, the smallest survivor equals the number of
      // deleted rows if the oldest went first: 50001 - 45000 = 5001. An untouched table gives 0.
      EXPECT_EQ(user_int(u"SELECT MIN(last_used) FROM " + table), n - expected);
    }
  }
}

TEST_F(StoreMaintenanceTest, DeferredOpensDoNotTrimAndAReloadOfAFullStoreDoes) {
  m_fx.write_base({{{u"ni", u"你", 1}}});
  m_fx.write_user({});
  const PruneCase& c = k_prune_cases[0];
  ASSERT_TRUE(m_fx.exec(m_fx.user_path(), fill_rows_sql(c.table, c.columns, c.values, c.high_mark + 10)));
  const std::u16string count = u"SELECT COUNT(1) FROM dict_user_bigram";
  auto store = make_store();
  ASSERT_TRUE(store->open_deferred());
  EXPECT_EQ(user_int(count), c.high_mark + 10);
  // A reload keeps to the kind of open before it: after a deferred open it leaves the 50010 rows
  // alone, after the full open below it trims.
  ASSERT_TRUE(store->reload_user_dictionary());
  EXPECT_EQ(user_int(count), c.high_mark + 10);

  ASSERT_TRUE(store->open());
  EXPECT_EQ(user_int(count), c.keep);
  // Brings the 45000 rows to 51000, above the mark again. The added 'x' keeps the new pairs
  // distinct from the copied ones, and last_used = -1 makes them older than everything else, so
  // the reload must delete exactly these 6000.
  ASSERT_TRUE(m_fx.exec(m_fx.user_path(),
                        u"INSERT INTO dict_user_bigram(left_text, text, commit_count, last_used) "
                        u"SELECT left_text || 'x', text, 1, -1 FROM dict_user_bigram LIMIT 6000;"));
  ASSERT_TRUE(store->reload_user_dictionary());
  EXPECT_EQ(user_int(count), c.keep);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_bigram WHERE last_used < 0"), 0);
}

TEST_F(StoreMaintenanceTest, ContextChoicePruneRunsEverySixtyFourthCallOrWhenForced) {
  m_fx.write_base({{{u"ni", u"你", 1}}});
  m_fx.write_user({});
  const std::u16string fill =
      fill_rows_sql(u"dict_user_context_query_choice", u"context_suffix, query_pinyin, text, commit_count, last_used",
                    u"'c' || i, 'q', 't', 1, i", 4097);
  ASSERT_TRUE(m_fx.exec(m_fx.user_path(), fill));
  auto store = make_store();
  ASSERT_TRUE(store->open());  // not trimmed at open
  TkxSqliteStore& s = store->store();
  const std::u16string count = u"SELECT COUNT(1) FROM dict_user_context_query_choice";
  EXPECT_EQ(user_int(count), 4097);

  // A marker entry: its survival or loss shows whether a prune emptied the bonus cache, which has
  // to happen when rows it was computed from may be gone.
  s.m_commit_learning.m_context_query_choice_bonus_cache[u"k"] = 3;
  // The countdown starts at 64, so 63 calls bring it to 1 without touching the table; the next
  // call reaches 0 and acts.
  for (int i = 0; i < 63; ++i) prune_context_query_choices(s, false);
  EXPECT_EQ(user_int(count), 4097);
  EXPECT_EQ(s.m_context_query_choice_prune_countdown, 1);
  EXPECT_EQ(s.m_commit_learning.m_context_query_choice_bonus_cache.size(), 1u);
  prune_context_query_choices(s, false);
  EXPECT_EQ(user_int(count), 3584);
  // 513 rows are deleted, numbers 0 to 512, so the oldest survivor has last_used 513.
  EXPECT_EQ(user_int(u"SELECT MIN(last_used) FROM dict_user_context_query_choice"), 4097 - 3584);
  EXPECT_EQ(s.m_context_query_choice_prune_countdown, 64);
  EXPECT_TRUE(s.m_commit_learning.m_context_query_choice_bonus_cache.empty());

  // Forced: at once, and a table at or below its mark keeps the cache.
  ASSERT_TRUE(m_fx.exec(m_fx.user_path(), u"DELETE FROM dict_user_context_query_choice;" + fill));
  prune_context_query_choices(s, true);
  EXPECT_EQ(user_int(count), 3584);
  // The table now holds 3584 rows, so the forced prune counts it, deletes nothing and leaves the
  // marker in place.
  s.m_commit_learning.m_context_query_choice_bonus_cache[u"k"] = 3;
  prune_context_query_choices(s, true);
  EXPECT_EQ(s.m_commit_learning.m_context_query_choice_bonus_cache.size(), 1u);
}

TEST_F(StoreMaintenanceTest, PrunesDoNothingWithoutAUserDatabase) {
  m_fx.write_base({{{u"ni", u"你", 1}}});
  // No user path: no user database.
  auto store = std::make_unique<TkxSqliteDictionary>(m_fx.base_path(), u"", true);
  ASSERT_TRUE(store->open_deferred());
  TkxSqliteStore& s = store->store();
  ASSERT_FALSE(s.m_user_ready);
  // One unforced and one forced call: neither may move its countdown, because the readiness test
  // comes before any counting.
  prune_bigrams(s, false);
  prune_query_path_penalties(s, true);
  EXPECT_EQ(s.m_bigram_prune_countdown, 64);
  EXPECT_EQ(s.m_query_path_penalty_prune_countdown, 64);
}

TEST_F(StoreMaintenanceTest, SeedingCopiesTheBasesTwoToFourHanWordsIntoAnEmptyUserTable) {
  // The first two rows and the last qualify. The others fail one condition each: one character,
  // five characters, an empty pinyin, and a text that is not Han.
  const TkxFixtureTable seeds{u"dict_user",
                              {u"pinyin", u"text", u"weight", u"last_used"},
                              {{u"ceshi", u"测试", 40, 1700000000},
                               {u"yi'ersansi", u"一二三四", 30, 5},
                               {u"ce", u"测", 20, 0},
                               {u"yi'ersansiwu", u"一二三四五", 20, 0},
                               {u"", u"空白", 20, 0},
                               {u"abc", u"ab", 20, 0},
                               {u"xinzi", u"𠀀字", 20, 0}}};
  m_fx.write_base({{{u"ni", u"你", 1}}, {seeds}});
  auto store = make_store(false);  // nothing at open: the steps are called here
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  seed_user_words_from_base(s);
  // A character beyond the BMP counts as one Han character.
  EXPECT_EQ(user_text(u"SELECT group_concat(pinyin || ':' || text || ':' || weight || ':' || last_used, ',') FROM "
                      u"(SELECT * FROM dict_user ORDER BY pinyin)"),
            u"ceshi:测试:40:1700000000,xinzi:𠀀字:20:0,yi'ersansi:一二三四:30:5");
  std::int32_t count = 0;
  EXPECT_TRUE(count_user_words(s.m_user_connection.get(), count));
  EXPECT_EQ(count, 3);

  // With words present nothing more is copied.
  ASSERT_TRUE(s.m_user_connection->exec(u"DELETE FROM dict_user WHERE text <> '测试';"));
  seed_user_words_from_base(s);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user"), 1);
}

TEST_F(StoreMaintenanceTest, SeedingRunsOnlyAtAFullOpenWithPruning) {
  m_fx.write_base(
      {{{u"ni", u"你", 1}},
       {{u"dict_user", {u"pinyin", u"text", u"weight", u"last_used"}, {{u"ceshi", u"测试", 40, 1700000000}}}}});
  struct Case {
    bool prune;
    bool deferred;
    std::int64_t words;
  };
  // Neither pruning with a deferred open nor a full open without pruning is enough; the word
  // appears when both conditions hold.
  for (const Case c : {Case{false, false, 0}, Case{true, true, 0}, Case{true, false, 1}}) {
    SCOPED_TRACE(std::to_string(c.prune) + std::to_string(c.deferred));
    m_fx.write_user({});
    ASSERT_TRUE(m_fx.exec(m_fx.user_path(), u"DELETE FROM dict_user;"));
    auto store = make_store(c.prune);
    ASSERT_TRUE(c.deferred ? store->open_deferred() : store->open());
    EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user WHERE text = '测试'"), c.words);
  }
}

TEST_F(StoreMaintenanceTest, BaseWithoutItsOwnUserTableSeedsNothing) {
  m_fx.write_base({{{u"ni", u"你", 1}}});
  // The base's own dict_user is optional: without it the open must still succeed and the user
  // table stays empty.
  ASSERT_TRUE(m_fx.exec(m_fx.base_path(), u"DROP TABLE dict_user;"));
  auto store = make_store();
  ASSERT_TRUE(store->open());
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user"), 0);
}

TEST_F(StoreMaintenanceTest, DropsLearnedWordsTheBaseHoldsUnderTheSameLetters) {
  m_fx.write_base({{{u"xi'an", u"西安", 700}, {u"zhongguo", u"中国", 900}}});
  // The pinyin is compared by letters, without apostrophes or case, so xian matches xi'an and
  // Zhong'Guo matches zhongguo. The text must match too, which is why 先 stays under both
  // spellings. The apostrophe sorts before letters, hence xi'an comes first in the expected text.
  m_fx.write_user({{u"dict_user",
                    {u"pinyin", u"text", u"weight"},
                    {{u"xian", u"西安", 5},
                     {u"Zhong'Guo", u"中国", 5},
                     {u"ceshi", u"测试", 5},
                     {u"xian", u"先", 5},
                     {u"xi'an", u"先", 5}}}});
  auto store = make_store(false);
  ASSERT_TRUE(store->open());
  drop_user_words_found_in_base(store->store());
  EXPECT_EQ(
      user_text(u"SELECT group_concat(pinyin || ':' || text, ',') FROM (SELECT * FROM dict_user ORDER BY pinyin)"),
      u"ceshi:测试,xi'an:先,xian:先");
}

TEST_F(StoreMaintenanceTest, DroppingRunsOnlyAtAFullOpenWithPruning) {
  m_fx.write_base({{{u"xi'an", u"西安", 700}}});
  struct Case {
    bool prune;
    bool deferred;
    std::int64_t left;
  };
  // Here the count is of what is left, so 0 marks the one combination in which the open dropped
  // the word.
  for (const Case c : {Case{false, false, 1}, Case{true, true, 1}, Case{true, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.prune) + std::to_string(c.deferred));
    m_fx.write_user({});
    ASSERT_TRUE(m_fx.exec(m_fx.user_path(),
                          u"DELETE FROM dict_user; INSERT INTO dict_user(pinyin, text, weight, "
                          u"last_used) VALUES('xian', '西安', 5, 1700000000);"));
    auto store = make_store(c.prune);
    ASSERT_TRUE(c.deferred ? store->open_deferred() : store->open());
    EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user"), c.left);
  }
}

TEST_F(StoreMaintenanceTest, BloomFilterAdmitsEveryBasePinyinAndAliasAndRefusesAbsentOnes) {
  m_fx.write_base({{{u"zhongguo", u"中国", 900}, {u"xi'an", u"西安", 700}, {u"nv'er", u"女儿", 50}},
                   {},
                   {{u"zhongguor", u"zhongguo", u"中国"}}});
  auto store = make_store();
  TkxSqliteStore& s = store->store();
  EXPECT_TRUE(base_pinyin_may_exist(s, u"qqqq"));  // nothing built yet
  ASSERT_TRUE(store->open());
  ASSERT_TRUE(s.m_maintenance.m_base_exact_pinyin_bloom_ready);
  ASSERT_NE(s.m_maintenance.m_base_exact_pinyin_bloom, nullptr);
  // 2^22 bits divided by 8 bits per byte.
  EXPECT_EQ(s.m_maintenance.m_base_exact_pinyin_bloom->bits.size(), 524288u);
  EXPECT_TRUE(base_pinyin_has_no_capitals(s));

  // Spellings with the same letters must be admitted whatever their apostrophes and capitals, and
  // the alias zhongguor counts like a base pinyin.
  for (const char16_t* present : {u"zhongguo", u"xi'an", u"xian", u"XiAn", u"x'i'a'n", u"nver", u"NV'ER", u"zhongguor"})
    EXPECT_TRUE(base_pinyin_may_exist(s, present)) << u8(present);
  // A Bloom filter may admit an absent key by chance, but four keys with four probes set at most
  // 16 of about four million bits, and the fixed inputs make the outcome repeatable. Prefixes such
  // as xia and extensions such as zhongguoa must be refused as well.
  for (const char16_t* absent : {u"zhonggu", u"zhongguoa", u"xia", u"an", u"nv", u"qqqq", u"shanghai", u"beijing"})
    EXPECT_FALSE(base_pinyin_may_exist(s, absent)) << u8(absent);
  EXPECT_FALSE(base_pinyin_may_exist(s, u"''"));  // no letters at all
  EXPECT_FALSE(base_pinyin_may_exist(s, u""));

  store->close();
  EXPECT_TRUE(base_pinyin_may_exist(s, u"qqqq"));
  EXPECT_FALSE(base_pinyin_has_no_capitals(s));
  // A deferred open does not build the filter, so both questions fall back to the answer that
  // rules nothing out.
  ASSERT_TRUE(store->open_deferred());
  EXPECT_TRUE(base_pinyin_may_exist(s, u"qqqq"));
  EXPECT_FALSE(base_pinyin_has_no_capitals(s));  // unknown without the scan
}

TEST_F(StoreMaintenanceTest, BloomFilterStaysOffWhenTheAliasScanFails) {
  m_fx.write_base({{{u"zhongguo", u"中国", 900}}});
  // With the aliases unread, a filter of base pinyin alone would wrongly refuse every alias, so a
  // failed scan must leave no filter at all.
  ASSERT_TRUE(m_fx.exec(m_fx.base_path(), u"DROP TABLE dict_base_pinyin_alias;"));
  auto store = make_store();
  ASSERT_TRUE(store->open());
  TkxSqliteStore& s = store->store();
  EXPECT_FALSE(s.m_maintenance.m_base_exact_pinyin_bloom_ready);
  EXPECT_EQ(s.m_maintenance.m_base_exact_pinyin_bloom, nullptr);
  EXPECT_TRUE(base_pinyin_may_exist(s, u"qqqq"));
}

TEST_F(StoreMaintenanceTest, StoresOnOneBaseShareItsBloomFilterUntilTheFileChanges) {
  m_fx.write_base({{{u"zhongguo", u"中国", 900}}});
  auto mine = make_store();
  auto theirs = make_store();
  ASSERT_TRUE(mine->open());
  ASSERT_TRUE(theirs->open());
  // These references are used across the close and reopen below: closing resets the state's
  // contents but keeps the object.
  const TkxMaintenanceState& m = mine->store().m_maintenance;
  const TkxMaintenanceState& t = theirs->store().m_maintenance;
  ASSERT_NE(m.m_base_exact_pinyin_bloom, nullptr);
  // Compares the shared pointers, so it proves one common object and not just equal bits.
  EXPECT_EQ(m.m_base_exact_pinyin_bloom, t.m_base_exact_pinyin_bloom);
  EXPECT_TRUE(base_pinyin_may_exist(theirs->store(), u"zhongguo"));
  EXPECT_FALSE(base_pinyin_may_exist(theirs->store(), u"shanghai"));

  // A store that closes lets go of its share; the other keeps answering.
  mine->close();
  EXPECT_EQ(m.m_base_exact_pinyin_bloom, nullptr);
  EXPECT_FALSE(base_pinyin_may_exist(theirs->store(), u"shanghai"));

  // A base file replaced under the same name, as an update does, is read
  // anew; the store that holds the old filter keeps it until it opens again.
  m_fx.replace_base({{{u"zhongguo", u"中国", 900}, {u"shanghai", u"上海", 800}}});
  ASSERT_TRUE(mine->open());
  EXPECT_NE(m.m_base_exact_pinyin_bloom, t.m_base_exact_pinyin_bloom);
  EXPECT_TRUE(base_pinyin_may_exist(mine->store(), u"shanghai"));
  // The old filter has never seen shanghai; reopening is what moves this store to the new one,
  // where both share again.
  EXPECT_FALSE(base_pinyin_may_exist(theirs->store(), u"shanghai"));
  theirs->close();
  ASSERT_TRUE(theirs->open());
  EXPECT_EQ(m.m_base_exact_pinyin_bloom, t.m_base_exact_pinyin_bloom);
  EXPECT_TRUE(base_pinyin_may_exist(theirs->store(), u"shanghai"));
}

TEST_F(StoreMaintenanceTest, PrewarmLoadsSingleCharacterWeightsOncePerOpen) {
  // The two rows of 中 give their higher weight, 950, and -3 is raised to 0. Keys are the
  // lower-case pinyin, a tab and the character. The two-character word, the character beyond the
  // BMP and the text with spaces are not loaded.
  m_fx.write_base({{{u"zhong", u"中", 800},
                    {u"zhong", u"中", 950},
                    {u"Zhong", u"种", -3},
                    {u"Lv", u"绿", 60},
                    {u"zhongguo", u"中国", 900},
                    {u"xin", u"𠀀", 70},
                    {u"hao", u" 好 ", 40}}});
  auto store = make_store();
  TkxSqliteStore& s = store->store();
  store->prewarm_short_lookup_caches();  // opens the store first
  ASSERT_TRUE(s.m_maintenance.m_short_lookup_cache_prewarmed);
  const TkxStringMap<std::int32_t> expected = {{u"zhong\t中", 950}, {u"zhong\t种", 0}, {u"lv\t绿", 60}};
  EXPECT_EQ(s.m_single_chars.m_single_char_weight_cache, expected);
  EXPECT_NE(s.m_single_chars.m_stmt_single_char_exact_weight, nullptr);
  EXPECT_NE(s.m_popularity.m_stmt_prefix_popularity, nullptr);
  EXPECT_NE(s.m_popularity.m_stmt_pinyin_followup_popularity, nullptr);

  // Emptied by hand, so a second prewarm that ran again would refill it; the flag makes it return
  // early.
  s.m_single_chars.m_single_char_weight_cache.clear();
  store->prewarm_short_lookup_caches();
  EXPECT_TRUE(s.m_single_chars.m_single_char_weight_cache.empty());  // already ran

  store->close();
  EXPECT_FALSE(s.m_maintenance.m_short_lookup_cache_prewarmed);
  EXPECT_EQ(s.m_single_chars.m_stmt_single_char_exact_weight, nullptr);
  ASSERT_TRUE(store->open());
  store->prewarm_short_lookup_caches();
  EXPECT_EQ(s.m_single_chars.m_single_char_weight_cache, expected);
}

TEST_F(StoreMaintenanceTest, PrewarmNeedsTheBase) {
  // With no base path the call still opens the store and gets the user database ready, but the
  // flag stays false, as nothing was prewarmed.
  auto store = std::make_unique<TkxSqliteDictionary>(u"", m_fx.user_path(), true);
  store->prewarm_short_lookup_caches();
  EXPECT_FALSE(store->store().m_maintenance.m_short_lookup_cache_prewarmed);
  EXPECT_TRUE(store->store().m_user_ready);
}

TEST_F(StoreMaintenanceTest, BaseTextPrefixBonusCombinesBothPopularitiesUpToItsCap) {
  m_fx.write_base({{{u"zhongguo", u"中国", 320},
                    {u"zhongguoren", u"中国人", 160},
                    {u"meiguo", u"美国", 64},
                    {u"dada", u"大大", 1000000},
                    {u"dadade", u"大大的", 1}}});
  auto store = make_store();
  TkxSqliteStore& s = store->store();
  struct Case {
    const char16_t* text;
    std::int32_t bonus;
  };
  // Length is tested before anything opens.
  for (const Case& c : {Case{u"中", 0}, Case{u"中国人中国人中", 0}, Case{u"  中  ", 0}}) {
    EXPECT_EQ(store->get_base_text_prefix_bonus(c.text), c.bonus) << u8(c.text);
    EXPECT_FALSE(s.m_ready);
  }
  // 中国: prefix sum 480 / 16 + contains sum 480 / 32; 国人: contains 160 / 32.
  for (const Case& c :
       {Case{u"中国", 45}, Case{u" 中国 ", 45}, Case{u"国人", 5}, Case{u"大大", 6400}, Case{u"没有的", 0}}) {
    EXPECT_EQ(store->get_base_text_prefix_bonus(c.text), c.bonus) << u8(c.text);
  }
  EXPECT_EQ(store->get_prefix_popularity_hint(u" 中国 "), 480);
}

TEST(StoreHanTextTest, BmpHanAndHanCountRanges) {
  struct Case {
    std::u16string text;
    bool bmp_han;
    bool one_to_ten;
    bool two_to_four;
  };
  // One foreign unit, such as a letter or a space, makes all three tests false instead of being
  // skipped. The four escaped units are ends of the accepted ranges.
  const Case cases[] = {
      {u"", false, false, false},
      {u"中", true, true, false},
      {u"中国", true, true, true},
      {u"一二三四", true, true, true},
      {u"一二三四五", true, true, false},
      {u"一二三四五六七八九十", true, true, false},
      {u"一二三四五六七八九十百", true, false, false},
      {u"\u3400\u4DBF\uF900\uFAFF", true, true, true},
      {u"𠀀字", false, true, true},  // beyond the BMP: counted, but not BMP Han
      {u"中a", false, false, false},
      {u"中 国", false, false, false},
      {u"\u3005", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_bmp_han_text(c.text), c.bmp_han) << u8(c.text);
    EXPECT_EQ(is_one_to_ten_han_chars(c.text), c.one_to_ten) << u8(c.text);
    EXPECT_EQ(is_two_to_four_han_chars(c.text), c.two_to_four) << u8(c.text);
  }
}

TEST(StoreUserWordCountTest, FailsWithoutAnOpenConnection) {
  // The value 7 is there to be overwritten: the count must be 0 after a failure, not left as the
  // caller had it.
  std::int32_t count = 7;
  EXPECT_FALSE(count_user_words(nullptr, count));
  EXPECT_EQ(count, 0);
  TkxSqliteConnection never_opened(u"/nonexistent/user.db");
  EXPECT_FALSE(count_user_words(&never_opened, count));
}

}  // namespace
}  // namespace kx
