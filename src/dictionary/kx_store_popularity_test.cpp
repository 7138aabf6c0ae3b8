/*
 * Checks the popularity sums, their batch forms and the rewritten "pinyin LIKE" statements. The
 * sums run over one shared list of words whose weights make each expected total traceable to its
 * rows. The rewriting is tested twice: as text and ranges from build_base_like_query alone, and by
 * running the statements over real bases, where they must find the rows of the plain LIKE test.
 * Tests of caching depend on their order of calls: read, change the base underneath, read again,
 * then close.
 */
#include "dictionary/kx_store_popularity.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_maintenance.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

// Texts and weights chosen so that every sum names the rows it holds.
TkxFixtureBase popularity_base() {
  // A trailing 0 marks a row as not popularity eligible; rows that leave it out are eligible.
  return {{
      {u"zhongguo", u"中国", 100},
      {u"zhongguoren", u"中国人", 20},
      {u"zhongwen", u"中文", 3},
      {u"zhong", u"中", 1000},
      {u"zhong", u"种", 2000},
      // One text, two ineligible rows: only the heavier counts.
      {u"zhongxin", u"中心", 40, {}, u"", 0},
      {u"zhongxin", u"中心", 7, {}, u"", 0},
      // Two eligible rows of one text: both count.
      {u"meiguo", u"美国", 50},
      {u"meiguo", u"美国", 5},
      // An ineligible row beside an eligible one of the same text.
      {u"guoren", u"国人", 9},
      {u"guoren", u"国人", 900, {}, u"", 0},
      {u"qianshu", u"钟郭", -500},
  }};
}

using StorePopularity = testing::TkxStoreTest;

// The one-character prefix shows the rule at work: 中 gives 1000 + 120 + 3 + 40 = 1163, with 40 and
// not 47 for 中心. For 国人 the ineligible row is dropped although it weighs 900, because an eligible
// row of that text exists.
TEST_F(StorePopularity, PrefixPopularityCountsEachTextOnce) {
  open_store(popularity_base());
  struct Case {
    std::u16string prefix;
    std::int32_t expected;
  } cases[] = {
      {u"中国", 120},  // 中国 + 中国人
      {u"中心", 40},   // heavier of two ineligible rows
      {u"美", 55},     // both eligible rows
      {u"国人", 9},    // the eligible row only
      {u"中", 1000 + 120 + 3 + 40},
      {u"钟", 0},  // a negative sum reads as 0
      {u"日", 0},
      {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(get_prefix_popularity(s(), c.prefix), c.expected) << u8(c.prefix);
}

// Unlike the text sums, this one adds rows without regard to eligibility, so zhong yields 170 with
// both zhongxin rows in it, 40 and 7.
TEST_F(StorePopularity, FollowupPopularityExcludesTheExactPinyin) {
  open_store(popularity_base());
  // zhongguo, zhongguoren, zhongwen and both zhongxin rows (pinyin sums
  // count every row) extend zhong; zhong itself does not count.
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"zhong"), 100 + 20 + 3 + 40 + 7);
  // Only qianshu extends qian, and its -500 is raised to 0.
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"qian"), 0);  // a negative sum reads as 0
  // The apostrophe and the capital fall away in the letter key zhongguo, which only zhongguoren
  // extends.
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"Zhong'guo"), 20);
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"zhongguoren"), 0);
  // No letters are left, so the key is empty and no query runs.
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"'"), 0);
}

// 国 is found anywhere in a text: 中国 100, 中国人 20, 美国 55 and the eligible 国人 row 9, together 184.
TEST_F(StorePopularity, ContainsPopularityScansWithoutTheTokenTable) {
  open_store(popularity_base());
  EXPECT_EQ(get_contains_popularity(s(), u"国"), 100 + 20 + 55 + 9);
  EXPECT_EQ(get_contains_popularity(s(), u"心"), 40);
  EXPECT_EQ(get_contains_popularity(s(), u"日"), 0);
  EXPECT_EQ(get_contains_popularity(s(), u""), 0);
  // The pair of flags records that the prepare was tried and failed, which is what sends the later
  // tokens straight to the scan.
  EXPECT_TRUE(s().m_popularity.m_contains_popularity_index_checked);
  EXPECT_FALSE(s().m_popularity.m_contains_popularity_index_ready);
}

// The table holds 77 for 国 where a scan would give 184, so the answer shows which path was taken.
// The stored -3 is raised to 0 just as a scanned sum is.
TEST_F(StorePopularity, ContainsPopularityPrefersTheTokenTable) {
  TkxFixtureBase base = popularity_base();
  base.tables.push_back({u"dict_base_contains_popularity", {u"token", u"weight"}, {{u"国", 77}, {u"心", -3}}});
  open_store(base);
  EXPECT_EQ(get_contains_popularity(s(), u"国"), 77);
  EXPECT_EQ(get_contains_popularity(s(), u"心"), 0);
  EXPECT_EQ(get_contains_popularity(s(), u"中"), 0) << "a token absent from the table is 0, not scanned";
  EXPECT_TRUE(s().m_popularity.m_contains_popularity_index_ready);
}

// Each sum is read once to fill its cache, then the base changes underneath. The old 55 must
// survive the note of a user write and give way only after the close.
TEST_F(StorePopularity, SumsLiveUntilCloseAndIgnoreUserWrites) {
  open_store(popularity_base());
  ASSERT_EQ(get_prefix_popularity(s(), u"美"), 55);
  ASSERT_EQ(get_pinyin_followup_popularity(s(), u"mei"), 55);
  ASSERT_EQ(get_contains_popularity(s(), u"美"), 55);
  // 美国人 under meiguoren matches all three questions at once: it begins with 美, contains it, and
  // its pinyin extends mei. Each sum would therefore rise by 1 if it were read afresh.
  ASSERT_TRUE(fx.exec_under(dict, u"INSERT INTO dict_base(pinyin, text, weight) VALUES('meiguoren', '美国人', 1);"));
  note_user_data_written(s());
  EXPECT_EQ(get_prefix_popularity(s(), u"美"), 55);
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"mei"), 55);
  EXPECT_EQ(get_contains_popularity(s(), u"美"), 55);
  // Nothing reopens the store by hand: the next sum does so through ensure_dictionary_ready and
  // reads 55 + 1 from the base.
  dict.close();
  EXPECT_EQ(get_prefix_popularity(s(), u"美"), 56);
  EXPECT_EQ(get_pinyin_followup_popularity(s(), u"mei"), 56);
  EXPECT_EQ(get_contains_popularity(s(), u"美"), 56);
}

// Five inputs leave two keys: both spellings of 中国 trim to one, and the empty and blank texts trim
// to nothing and are skipped.
TEST_F(StorePopularity, FillPrefixPopularityAsksEachTrimmedTextOnce) {
  open_store(popularity_base());
  TkxStringMap<std::int32_t> map;
  fill_prefix_popularity(s(), {u"中国", u" 中国 ", u"", u"  ", u"美"}, &map);
  EXPECT_EQ(map, (TkxStringMap<std::int32_t>{{u"中国", 120}, {u"美", 55}}));
  // Keys already in the map keep their value.
  map[u"中国"] = -1;
  // The cache holds 120 for 中国 by now, yet the -1 stays, because the map is looked at before the
  // cache.
  fill_prefix_popularity(s(), {u"中国", u"国人"}, &map);
  EXPECT_EQ(map[u"中国"], -1);
  EXPECT_EQ(map[u"国人"], 9);
  fill_prefix_popularity(s(), {u"中国"}, nullptr);
}

// Zhong'guo and zhongguo meet in one letter key, and 123 has no letters, so four inputs give two
// entries.
TEST_F(StorePopularity, FillFollowupPopularityKeysByLetterKey) {
  open_store(popularity_base());
  TkxStringMap<std::int32_t> map;
  fill_pinyin_followup_popularity(s(), {u"Zhong'guo", u"zhongguo", u"mei", u"123"}, &map);
  EXPECT_EQ(map, (TkxStringMap<std::int32_t>{{u"zhongguo", 20}, {u"mei", 55}}));
}

// The path names a base that was not written and creation is switched off, so each call stops at
// its check of the base.
TEST(StorePopularityClosed, NoBaseGivesZeroAndLeavesTheMapAlone) {
  TkxFixtureDictionary fx;
  TkxSqliteDictionary dict(fx.path(u"missing.db"), u"", false);
  dict.set_create_missing_base(false);
  TkxSqliteStore& s = dict.store();
  EXPECT_EQ(get_prefix_popularity(s, u"中"), 0);
  EXPECT_EQ(get_contains_popularity(s, u"中"), 0);
  EXPECT_EQ(get_pinyin_followup_popularity(s, u"zhong"), 0);
  TkxStringMap<std::int32_t> map;
  fill_prefix_popularity(s, {u"中"}, &map);
  // A missing base must leave the key out; an entry of 0 would look like a real answer.
  EXPECT_TRUE(map.empty());
  TkxSqliteStmt* stmt = nullptr;
  EXPECT_FALSE(prepare_base_like_query(s, u"SELECT text FROM dict_base WHERE pinyin LIKE ?1", u"zh%", stmt));
  // The pointer is cleared before the base is checked, so it is null even on this early return.
  EXPECT_EQ(stmt, nullptr);
}

TEST(EscapeLikeText, WildcardsAndTheEscapeMatchOnlyThemselves) {
  EXPECT_EQ(escape_like_text(u"zhong"), u"zhong");
  EXPECT_EQ(escape_like_text(u"a%b_c\\"), u"a\\%b\\_c\\\\");
  EXPECT_EQ(escape_like_text(u""), u"");
}

// Two letters make four heads, upper case first, bound to ?3 through ?10, while ?2 remains the
// LIMIT. The ranges are compared in order because their positions decide the parameter numbers.
TEST(BuildBaseLikeQuery, RangesCoverEveryLetterCaseOfTheLiteralHead) {
  const std::u16string sql = u"SELECT b.text FROM dict_base b WHERE b.pinyin LIKE ?1 ORDER BY b.weight DESC LIMIT ?2";
  const TkxBaseLikeQuery zh = build_base_like_query(sql, u"zh%", false);
  using Ranges = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(zh.ranges, (Ranges{{u"ZH", u"ZI"}, {u"Zh", u"Zi"}, {u"zH", u"zI"}, {u"zh", u"zi"}}));
  EXPECT_EQ(zh.sql,
            u"SELECT b.text FROM dict_base b WHERE b.id IN (SELECT id FROM dict_base WHERE ("
            u"(pinyin >= ?3 AND pinyin < ?4) OR (pinyin >= ?5 AND pinyin < ?6) OR "
            u"(pinyin >= ?7 AND pinyin < ?8) OR (pinyin >= ?9 AND pinyin < ?10)) AND pinyin LIKE ?1 ESCAPE '\\') "
            u"ORDER BY b.weight DESC LIMIT ?2");

  // The patterns probe where the head ends: at a wildcard, at a character outside printable ASCII,
  // at a lone backslash, and after three literals. For zhon% the n is left to the LIKE test, and
  // in 5a% the digit adds no variant.
  struct Case {
    std::u16string pattern;
    Ranges ranges;
  } cases[] = {
      {u"%ong", {}},
      {u"_a%", {}},
      {u"\u4E2D%", {}},
      {u"5a%", {{u"5A", u"5B"}, {u"5a", u"5b"}}},
      {u"x", {{u"X", u"Y"}, {u"x", u"y"}}},
      {u"zhon%",
       {{u"ZHO", u"ZHP"},
        {u"ZHo", u"ZHp"},
        {u"ZhO", u"ZhP"},
        {u"Zho", u"Zhp"},
        {u"zHO", u"zHP"},
        {u"zHo", u"zHp"},
        {u"zhO", u"zhP"},
        {u"zho", u"zhp"}}},
      {u"\\%1%", {{u"%1", u"%2"}}},  // an escaped wildcard is a literal of the head
      {u"a\\", {{u"A", u"B"}, {u"a", u"b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_base_like_query(sql, c.pattern, false).ranges, c.ranges) << u8(c.pattern);

  // A wildcard head keeps the statement, only the LIKE test learns its escape.
  EXPECT_EQ(build_base_like_query(u"SELECT text FROM dict_base WHERE pinyin LIKE ?1", u"%ong", false).sql,
            u"SELECT text FROM dict_base WHERE pinyin LIKE ?1 ESCAPE '\\'");
  // Without the LIKE test nothing changes.
  const std::u16string other = u"SELECT text FROM dict_base WHERE text LIKE ?1";
  // The head zh is read from the pattern here too, but a statement testing text instead of pinyin
  // has no clause to attach ranges to.
  const TkxBaseLikeQuery unchanged = build_base_like_query(other, u"zh%", false);
  EXPECT_EQ(unchanged.sql, other);
  EXPECT_TRUE(unchanged.ranges.empty());
}

// The three-character limit does not hold in this mode: all eight letters of ZhongGuo are folded
// into one range, and the upper bound turns the last o into p. The range sits in the statement's
// own condition, without the subquery.
TEST(BuildBaseLikeQuery, LowerCasePinyinTakesTheWholeLiteralHeadInOneRange) {
  const std::u16string sql = u"SELECT b.text FROM dict_base b WHERE b.pinyin LIKE ?1 ORDER BY b.weight DESC LIMIT ?2";
  const TkxBaseLikeQuery head = build_base_like_query(sql, u"ZhongGuo%", true);
  using Ranges = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(head.ranges, (Ranges{{u"zhongguo", u"zhonggup"}}));
  EXPECT_EQ(head.sql,
            u"SELECT b.text FROM dict_base b WHERE (b.pinyin >= ?3 AND b.pinyin < ?4 AND b.pinyin LIKE ?1 "
            u"ESCAPE '\\') ORDER BY b.weight DESC LIMIT ?2");
  EXPECT_EQ(
      build_base_like_query(u"SELECT text FROM dict_base WHERE pinyin LIKE ?1 AND length(text) = 1", u"ba%", true).sql,
      u"SELECT text FROM dict_base WHERE (pinyin >= ?3 AND pinyin < ?4 AND pinyin LIKE ?1 ESCAPE '\\') "
      u"AND length(text) = 1");

  // The head ends at the first wildcard however much literal text follows, so b%j%daxue% is
  // bounded by b alone. In 5A中% it ends before 中, and the A is folded.
  struct Case {
    std::u16string pattern;
    Ranges ranges;
  } cases[] = {
      {u"%ong", {}},
      {u"b%j%daxue%", {{u"b", u"c"}}},
      {u"zhichiquanfangw%%", {{u"zhichiquanfangw", u"zhichiquanfangx"}}},
      {u"zh_x", {{u"zh", u"zi"}}},
      {u"\\%1%", {{u"%1", u"%2"}}},
      {u"5A\u4E2D%", {{u"5a", u"5b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_base_like_query(sql, c.pattern, true).ranges, c.ranges) << u8(c.pattern);
}

// The rewritten statement, kept prepared from pattern to pattern as the
// main lookup keeps it, finds what the plain LIKE test finds, in its order,
// over a base with and without capital letters in its pinyin.
TEST(BaseLikeQueryCapitals, RewrittenStatementMatchesThePlainLikeTestInEitherBase) {
  // The id closes the ordering because two rows tie on both weight and text; without it their
  // order could follow the access path and differ between the two statements.
  const std::u16string sql =
      u"SELECT b.pinyin, b.text FROM dict_base b WHERE b.pinyin LIKE ?1 ORDER BY b.weight DESC, b.text ASC, b.id ASC";
  const std::u16string plain_sql =
      u"SELECT b.pinyin, b.text FROM dict_base b WHERE b.pinyin LIKE ?1 ESCAPE '\\' "
      u"ORDER BY b.weight DESC, b.text ASC, b.id ASC";
  // 中国 twice at one weight: the ids order the pair, not the pinyin index.
  const std::vector<TkxFixtureWord> lower = {{u"zhongguo", u"中国", 9}, {u"zhongwen", u"中文", 8}, {u"zhong", u"中", 7},
                                             {u"zhaoguo", u"赵国", 6},  {u"zhonguo", u"种果", 6},  {u"chong", u"冲", 5},
                                             {u"zhongg", u"中国", 9}};
  // These rows make base_pinyin_has_no_capitals false for the second base, which switches
  // base_like_query to the ranges for every letter case. A search by lower-case range alone would
  // miss ZhongGuo.
  std::vector<TkxFixtureWord> capitals = lower;
  capitals.push_back({u"ZhongGuo", u"中國", 10});
  capitals.push_back({u"zhongWen", u"中彣", 4});
  // The list varies the length of the literal head and the place of the wildcards. zhon_uo finds
  // only zhonguo, and q% finds nothing.
  const std::u16string patterns[] = {u"zhongguo%", u"ZHONG%", u"zhongw%n", u"zh%o%", u"zhon_uo", u"c%", u"q%"};
  struct Base {
    const std::vector<TkxFixtureWord>* words;
    bool no_capitals;
  } bases[] = {{&lower, true}, {&capitals, false}};
  for (const Base& base : bases) {
    TkxFixtureDictionary fx;
    fx.write_base({*base.words});
    TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
    ASSERT_TRUE(dict.open());
    TkxSqliteStore& s = dict.store();
    TkxSqliteConnection& db = *s.m_base_connection;
    EXPECT_EQ(base_pinyin_has_no_capitals(s), base.no_capitals);
    for (const std::u16string& pattern : patterns) {
      Strings rewritten;
      const TkxBaseLikeQuery query = base_like_query(s, sql, pattern);
      // Every pattern begins with a letter, so the base with capitals gives at least two ranges:
      // two for c%, four for zh%o%, eight for those with three or more leading letters.
      EXPECT_EQ(query.ranges.size() == 1, base.no_capitals) << u8(pattern);  // else every case of the head
      {
        // Patterns with the same number of ranges produce the same SQL text, so the statement may
        // come back from an earlier pattern and must give right rows after new binds alone. The
        // block ends its use before the plain statement runs.
        TkxCachedStatement stmt(db, query.sql);
        ASSERT_TRUE(stmt.ok());
        ASSERT_TRUE(bind_base_like_query(db, stmt.get(), query, pattern));
        while (db.step(stmt.get()) == k_sqlite_row)
          rewritten.push_back(db.column_text(stmt.get(), 0) + u" " + db.column_text(stmt.get(), 1));
      }
      Strings plain;
      TkxSqliteStatement direct(db, plain_sql);
      ASSERT_TRUE(direct.ok());
      ASSERT_TRUE(db.bind_text(direct.get(), 1, pattern));
      while (db.step(direct.get()) == k_sqlite_row)
        plain.push_back(db.column_text(direct.get(), 0) + u" " + db.column_text(direct.get(), 1));
      // Two empty lists would compare equal and prove nothing, so only q% may find no rows.
      EXPECT_FALSE(plain.empty() && pattern != u"q%") << u8(pattern);
      EXPECT_EQ(rewritten, plain) << u8(pattern) << " no_capitals=" << base.no_capitals;
    }
  }
}

// The pinyin zh_x and %ab hold wildcard characters as data, each beside a row that only a real
// wildcard would also match: zhax and xab. A lost escape therefore shows up as an extra text.
class BaseLikeQuery : public testing::TkxStoreTest {
 protected:
  void SetUp() override {
    fx.write_base({{{u"zhong", u"中", 9},
                    {u"zhao", u"找", 8},
                    {u"zh_x", u"甲", 7},
                    {u"zhax", u"乙", 6},
                    {u"%ab", u"丙", 5},
                    {u"xab", u"丁", 4},
                    {u"chong", u"冲", 3}}});
    // The open has to be explicit, since prepare_base_like_query only checks that the base is
    // usable and does not open the store.
    ASSERT_TRUE(dict.open());
  }

  // Texts of the rows the pattern finds, heaviest first.
  Strings run(const std::u16string& sql, const std::u16string& pattern) {
    TkxSqliteStore& s = dict.store();
    TkxSqliteStmt* stmt = nullptr;
    Strings texts;
    const bool prepared = prepare_base_like_query(s, sql, pattern, stmt);
    EXPECT_TRUE(prepared) << u8(pattern);
    if (prepared) {
      while (s.m_base_connection->step(stmt) == k_sqlite_row)
        texts.push_back(s.m_base_connection->column_text(stmt, 0));
    }
    // Runs after a failed prepare as well, as the statement belongs to the caller whatever the
    // answer.
    s.m_base_connection->finalize(stmt);
    return texts;
  }
};

// zh_x as typed finds 甲 and 乙, while the escaped zh_ followed by % finds 甲 alone. The base has no
// capitals, so patterns with a literal head go through the single-range form, and ZH% must still
// find the lower-case rows.
TEST_F(BaseLikeQuery, RewrittenStatementFindsWhatTheLikeTestFinds) {
  const std::u16string sql = u"SELECT b.text FROM dict_base b WHERE b.pinyin LIKE ?1 ORDER BY b.weight DESC";
  struct Case {
    std::u16string pattern;
    Strings expected;
  } cases[] = {
      {u"zh%", {u"中", u"找", u"甲", u"乙"}},
      {u"ZH%", {u"中", u"找", u"甲", u"乙"}},  // LIKE ignores ASCII case
      {u"%ong", {u"中", u"冲"}},
      {u"zh_x", {u"甲", u"乙"}},  // an unescaped _ is a wildcard
      {escape_like_text(u"zh_") + u"%", {u"甲"}},
      {escape_like_text(u"%a") + u"%", {u"丙"}},
      {u"%a%", {u"找", u"乙", u"丙", u"丁"}},
      {u"q%", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(sql, c.pattern), c.expected) << u8(c.pattern);
}

// ?2 is bound after the helper has bound the pattern and the ranges. A limit of 2 keeps the two
// heaviest of the four zh rows, which also shows that the range numbers leave ?2 free.
TEST_F(BaseLikeQuery, CallerBindsTheParametersAfterThePattern) {
  TkxSqliteStore& s = dict.store();
  TkxSqliteStmt* stmt = nullptr;
  ASSERT_TRUE(prepare_base_like_query(
      s, u"SELECT b.text FROM dict_base b WHERE b.pinyin LIKE ?1 ORDER BY b.weight DESC LIMIT ?2", u"zh%", stmt));
  ASSERT_TRUE(s.m_base_connection->bind_int(stmt, 2, 2));
  Strings texts;
  while (s.m_base_connection->step(stmt) == k_sqlite_row) texts.push_back(s.m_base_connection->column_text(stmt, 0));
  s.m_base_connection->finalize(stmt);
  EXPECT_EQ(texts, (Strings{u"中", u"找"}));

  // The clause is present and gets rewritten, but the table does not exist, so the prepare itself
  // fails. Finalising afterwards is still part of the contract.
  stmt = nullptr;
  EXPECT_FALSE(prepare_base_like_query(s, u"SELECT nonsense FROM nowhere WHERE pinyin LIKE ?1", u"zh%", stmt));
  s.m_base_connection->finalize(stmt);
}

}  // namespace
}  // namespace kx
