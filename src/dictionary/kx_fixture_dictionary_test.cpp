/*
 * Exercises the fixture that writes SQLite dictionary files into a folder, by storing a few rows
 * and reading them back with SQL. The first test follows what a base file derives from its words
 * and ends by checking that the folder is gone with the fixture. The second covers rewriting a
 * base, choosing its file name and writing the user file beside it.
 */
#include "dictionary/testing/kx_fixture_dictionary.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"

namespace kx {
namespace {

TEST(FixtureDictionary, WritesWordsAliasesJianpinAndOtherTables) {
  // Kept outside the inner scope so that the folder can still be looked for once fx is destroyed.
  std::u16string folder;
  {
    TkxFixtureDictionary fx;
    folder = fx.folder();
    // The braces hold the words, then extra tables with their columns and rows, then explicit
    // aliases. A word is pinyin, text and weight, with optional jianpin keys, comment and
    // popularity flag.
    fx.write_base({{{u"zhongguo", u"中国", 900, {u"zg", u"zhg"}},
                    {u"xi'an", u"西安", 700},
                    {u"xian", u"先", 500, {}, u"", 0},
                    {u"hua'er", u"花儿", 30, {}, u"note"}},
                   {{u"dict_user", {u"pinyin", u"text", u"weight", u"last_used"}, {{u"nihao", u"你好", 5, 0}}},
                    {u"dict_base_word_frequency", {u"text", u"score"}, {{u"中国", 42}, {u"西安", nullptr}}}},
                   {{u"xianr", u"xian", u"先"}}});
    const std::u16string db = fx.base_path();
    EXPECT_EQ(fx.query_int(db, u"SELECT COUNT(1) FROM dict_base"), 4);
    EXPECT_EQ(fx.query_text(db, u"SELECT value FROM meta WHERE key = 'schema_version'"), u"24");
    // Apostrophe rows get their letters-only alias; explicit aliases join them.
    EXPECT_EQ(fx.query_text(db,
                            u"SELECT group_concat(a.compact_pinyin || '=' || b.text, ',') FROM "
                            u"(SELECT * FROM dict_base_pinyin_alias ORDER BY compact_pinyin) AS a "
                            u"JOIN dict_base AS b ON b.id = a.word_id"),
              u"huaer=花儿,xian=西安,xianr=先");
    EXPECT_EQ(fx.query_text(db,
                            u"SELECT group_concat(j.jianpin || ':' || j.weight, ',') FROM "
                            u"(SELECT * FROM dict_jianpin ORDER BY jianpin) AS j"),
              u"zg:900,zhg:900");
    EXPECT_EQ(fx.query_int(db, u"SELECT contains_popularity_eligible FROM dict_base WHERE text = '先'"), 0);
    EXPECT_EQ(fx.query_text(db, u"SELECT comment FROM dict_base WHERE text = '花儿'"), u"note");
    EXPECT_EQ(fx.query_int(db, u"SELECT weight FROM dict_user WHERE text = '你好'"), 5);
    EXPECT_EQ(fx.query_int(db, u"SELECT score FROM dict_base_word_frequency WHERE text = '中国'"), 42);
    // The nullptr given for 西安 is stored as SQL NULL, not as 0.
    EXPECT_EQ(fx.query_int(db, u"SELECT COUNT(1) FROM dict_base_word_frequency WHERE score IS NULL"), 1);
    // A base file in the rollback journal, as the shipped ones are.
    EXPECT_EQ(fx.query_text(db, u"PRAGMA journal_mode"), u"delete");
    EXPECT_FALSE(file_exists(u8(fx.user_path())));
  }
  EXPECT_FALSE(directory_exists(u8(folder)));
}

TEST(FixtureDictionary, RewritingReplacesTheBaseAndUserRowsGoBesideIt) {
  TkxFixtureDictionary fx;
  fx.write_base({{{u"a", u"啊", 1}, {u"ba", u"八", 2}}});
  TkxFixtureBase plain({{u"ma'a", u"妈啊", 3}});
  plain.derive_aliases = false;
  fx.write_base(plain);
  // One row, not three: the second write replaced the two words of the first.
  EXPECT_EQ(fx.query_int(fx.base_path(), u"SELECT COUNT(1) FROM dict_base"), 1);

  // With derive_aliases off, ma'a leaves no letters-only alias behind.
  EXPECT_EQ(fx.query_int(fx.base_path(), u"SELECT COUNT(1) FROM dict_base_pinyin_alias"), 0);

  // A file name as the second argument also moves base_path() to that file.
  const std::u16string tc = fx.write_base({{{u"zhongguo", u"中國", 9}}}, u"dict_tc.db");
  EXPECT_EQ(tc, fx.path(u"dict_tc.db"));
  EXPECT_EQ(fx.base_path(), tc);

  fx.write_user(
      {{u"dict_user_bigram", {u"left_text", u"text", u"commit_count", u"last_used"}, {{u"我", u"们", 1, 10}}}});
  EXPECT_EQ(fx.query_int(fx.user_path(), u"SELECT COUNT(1) FROM dict_user_bigram"), 1);
  EXPECT_EQ(fx.query_int(fx.user_path(), u"SELECT COUNT(1) FROM dict_user_stats"), 0);  // schema is there
  EXPECT_TRUE(fx.exec(fx.user_path(), u"DELETE FROM dict_user_bigram;"));
  EXPECT_FALSE(fx.exec(fx.user_path(), u"DELETE FROM no_such_table;"));
}

}  // namespace
}  // namespace kx
