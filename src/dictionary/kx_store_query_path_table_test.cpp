#include "dictionary/kx_store_query_path_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_store_string_table.h"

namespace kx {
namespace {

// The pair the table replaces: bonuses under (query, U+0001, path), the
// larger kept, and a set of every query.
struct TkxPathBonusPair {
  TkxStringTable<std::int32_t> bonuses;
  TkxStringTable<std::uint8_t> queries;

  void add_query(std::u16string_view query) { queries.add(query, 1); }
  void add_path(std::u16string_view query, std::u16string_view path, std::int32_t bonus) {
    add_query(query);
    bonuses.add(key(query, path), bonus, [](std::int32_t a, std::int32_t b) { return std::max(a, b); });
  }
  static std::u16string key(std::u16string_view query, std::u16string_view path) {
    std::u16string k(query);
    k += kx_key_sep;
    k += path;
    return k;
  }
};

struct TkxQueryPathRow {
  std::u16string query;
  std::u16string path;  // empty: the query alone
  std::int32_t bonus = 0;
};

// Builds both from the same rows.
struct TkxQueryPathTables {
  TkxPathBonusPair old;
  TkxQueryPathTable table;

  explicit TkxQueryPathTables(const std::vector<TkxQueryPathRow>& rows) {
    TkxQueryPathTableBuilder builder;
    for (const TkxQueryPathRow& r : rows) {
      if (r.path.empty()) {
        old.add_query(r.query);
        builder.add_query(r.query);
      } else {
        old.add_path(r.query, r.path, r.bonus);
        builder.add_path(r.query, r.path, r.bonus);
      }
    }
    table = builder.build();
  }

  void expect_same(std::u16string_view query, std::u16string_view path) const {
    SCOPED_TRACE(u8(std::u16string(query)) + " | " + u8(std::u16string(path)));
    const std::int32_t* was = old.bonuses.find(TkxPathBonusPair::key(query, path));
    const std::int32_t* now = table.find(query, path);
    ASSERT_EQ(was == nullptr, now == nullptr);
    if (was != nullptr) {
      EXPECT_EQ(*was, *now);
    }
    EXPECT_EQ(old.queries.count(query), table.count(query));
  }
};

TEST(StoreQueryPathTable, AnswersAsTheBonusTableAndPinyinSetItReplaces) {
  const std::u16string s(1, kx_segment_path_sep);
  const std::vector<TkxQueryPathRow> rows = {
      {u"zhongguoren", u"中国" + s + u"人", 420},
      {u"zhongguoren", u"中" + s + u"国人", 60},
      {u"zhongguoren", u"中国" + s + u"人", 300},  // again, smaller: the larger stays
      {u"woaini", u"我" + s + u"爱你", 280},
      {u"woaini", u"我" + s + u"爱你", 500},  // again, larger
      {u"onlyzero", u"", 0},                  // known, no weighted path
      {u"zhong", u"中", 10},                  // a query that is another's prefix
      {u"", u"空" + s + u"白", 7},            // the empty query is a query of its own
      {u"tiananmen", u"天安" + s + u"门", 328},
      {u"tiananmen", u"天安" + s + u"门" + s + u"前", 5},  // a path that extends another
  };
  const TkxQueryPathTables both(rows);
  struct Probe {
    const char16_t* query;
    std::u16string path;
  };
  const Probe probes[] = {
      {u"zhongguoren", u"中国" + s + u"人"},
      {u"zhongguoren", u"中" + s + u"国人"},
      {u"woaini", u"我" + s + u"爱你"},
      {u"onlyzero", u""},
      {u"onlyzero", u"只" + s + u"零"},
      {u"zhong", u"中"},
      {u"zhong", u"中国" + s + u"人"},           // another query's path
      {u"zhongguo", u"中国"},                    // a prefix of a query
      {u"zhongguorenmin", u"中国" + s + u"人"},  // a query extended
      {u"", u"空" + s + u"白"},
      {u"", u""},
      {u"tiananmen", u"天安"},  // a prefix of a path
      {u"tiananmen", u"天安" + s + u"门"},
      {u"tiananmen", u"天安" + s + u"门" + s + u"前"},
      {u"xiexie", u"谢谢"},
  };
  for (const Probe& p : probes) both.expect_same(p.query, p.path);
  EXPECT_EQ(both.table.size(), both.old.queries.size());
  EXPECT_EQ(both.table.path_count(), both.old.bonuses.size());
  ASSERT_NE(both.table.find(u"woaini", u"我" + s + u"爱你"), nullptr);
  EXPECT_EQ(*both.table.find(u"woaini", u"我" + s + u"爱你"), 500);
}

TEST(StoreQueryPathTable, AQueryNeverRunsIntoItsPath) {
  // Joined into one key, ("a", "b\1c") and ("a\1b", "c") were the same row.
  TkxQueryPathTableBuilder builder;
  builder.add_path(u"a\u0001b", u"c", 9);
  const TkxQueryPathTable table = builder.build();
  EXPECT_EQ(table.find(u"a", u"b\u0001c"), nullptr);
  ASSERT_NE(table.find(u"a\u0001b", u"c"), nullptr);
  EXPECT_FALSE(table.has_query(u"a"));
}

TEST(StoreQueryPathTable, EmptyAndQueryOnlyTables) {
  const TkxQueryPathTable none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.find(u"a", u"b"), nullptr);
  EXPECT_FALSE(none.has_query(u""));
  TkxQueryPathTableBuilder builder;
  builder.add_query(u"nihao");
  builder.add_query(u"nihao");
  const TkxQueryPathTable queries = builder.build();
  EXPECT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries.path_count(), 0u);
  EXPECT_TRUE(queries.has_query(u"nihao"));
  EXPECT_EQ(queries.find(u"nihao", u""), nullptr);
  // The builder starts afresh after a build.
  EXPECT_TRUE(builder.build().empty());
}

TEST(StoreQueryPathTable, AnswersAsThePairOnManyRandomRows) {
  // Few letters, so queries and paths repeat, prefix one another and one
  // query gathers more paths than a scan looks through.
  std::mt19937 random(64);
  const std::u16string letters = u"abcdg'";
  const std::u16string han = u"中国人天安门\u0003";
  std::uniform_int_distribution<int> query_length(0, 5);
  std::uniform_int_distribution<int> path_length(0, 6);
  std::uniform_int_distribution<int> bonus(-50, 600);
  std::uniform_int_distribution<int> pick(0, 99);
  const auto word = [&random](const std::u16string& from, int n) {
    std::uniform_int_distribution<std::size_t> at(0, from.size() - 1);
    std::u16string w;
    for (int i = 0; i < n; ++i) w += from[at(random)];
    return w;
  };
  std::vector<TkxQueryPathRow> rows;
  for (int i = 0; i < 30000; ++i) {
    TkxQueryPathRow r;
    r.query = pick(random) < 3 ? std::u16string(u"crowded") : word(letters, query_length(random));
    if (pick(random) >= 10) r.path = word(han, 1 + path_length(random));
    r.bonus = bonus(random);
    rows.push_back(r);
  }
  const TkxQueryPathTables both(rows);
  EXPECT_EQ(both.table.size(), both.old.queries.size());
  EXPECT_EQ(both.table.path_count(), both.old.bonuses.size());
  for (const TkxQueryPathRow& r : rows) both.expect_same(r.query, r.path);
  for (int i = 0; i < 30000; ++i) both.expect_same(word(letters, query_length(random)), word(han, path_length(random)));
  // Every path the table lists is the pair's, with the same bonus.
  std::size_t listed = 0;
  both.table.for_each_path([&](std::u16string_view q, std::u16string_view p, std::int32_t b) {
    const std::int32_t* was = both.old.bonuses.find(TkxPathBonusPair::key(q, p));
    ASSERT_NE(was, nullptr);
    EXPECT_EQ(*was, b);
    ++listed;
  });
  EXPECT_EQ(listed, both.old.bonuses.size());
}

// The shipped base dictionaries' whole table, when KX_REAL_BASE_DICT_DIR
// names their folder: every row's query and path, and every query, answer
// as the pair read the same way answered.
TEST(StoreQueryPathTable, AnswersAsThePairOnTheShippedBases) {
  const char* dir = std::getenv("KX_REAL_BASE_DICT_DIR");
  if (dir == nullptr || *dir == 0) GTEST_SKIP() << "KX_REAL_BASE_DICT_DIR is not set";
  for (const char* name : {"/dict_sc.db", "/dict_tc.db"}) {
    SCOPED_TRACE(name);
    TkxSqliteConnection base(u16(std::string(dir) + name));
    ASSERT_TRUE(base.open(k_sqlite_open_readonly));
    std::vector<TkxQueryPathRow> rows;
    TkxSqliteStatement stmt(base, u"SELECT query_pinyin, path_text, weight FROM dict_base_query_path");
    ASSERT_TRUE(stmt.ok());
    while (base.step(stmt.get()) == k_sqlite_row) {
      TkxQueryPathRow r;
      r.query = ascii_lower(trim_view(base.column_text(stmt.get(), 0)));
      r.path = trim(base.column_text(stmt.get(), 1));
      const std::int64_t weight = base.column_int64(stmt.get(), 2);
      if (weight <= 0) r.path.clear();
      r.bonus = static_cast<std::int32_t>(std::min<std::int64_t>(weight, 100000));
      rows.push_back(r);
    }
    ASSERT_GT(rows.size(), 1000u);
    const TkxQueryPathTables both(rows);
    EXPECT_EQ(both.table.size(), both.old.queries.size());
    EXPECT_EQ(both.table.path_count(), both.old.bonuses.size());
    for (const TkxQueryPathRow& r : rows) {
      both.expect_same(r.query, r.path);
      both.expect_same(r.query, r.path + u"人");
      both.expect_same(r.query + u"a", r.path);
    }
    TkxPathBonusPair shrunk = both.old;
    shrunk.bonuses.shrink_to_fit();
    shrunk.queries.shrink_to_fit();
    std::printf("%s: %zu rows, %zu queries; %.2f MB in one table against %.2f MB in the pair\n", name, rows.size(),
                both.table.size(), both.table.bytes() / 1048576.0,
                (shrunk.bonuses.bytes() + shrunk.queries.bytes()) / 1048576.0);
  }
}

}  // namespace
}  // namespace kx
