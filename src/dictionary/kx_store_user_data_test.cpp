/*
 * Checks import, export and forgetting of user words against real database files, comparing the
 * returned counts and lists with what SQL finds in the user tables. Most tests use the fixture,
 * which writes the base and any given user tables before it opens the dictionary on them. Import
 * replays entries as commits and then adjusts counts and ages, export merges three tables into one
 * list, and forgetting deletes one reading in every spelling it may be stored under. The last
 * tests cover a store of the other script and a dictionary with no user database.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/kx_user_word_import.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

using Entries = std::vector<TkxUserWordImportEntry>;

// 学生 is the one word of several characters here. 电脑, 中关 and 关关 exist only as single characters, so
// committing them makes user words, while committing 学生 leaves statistics alone.
TkxFixtureBase user_data_base() {
  return {{{u"dian", u"电", 800},
           {u"nao", u"脑", 700},
           {u"zhong", u"中", 900},
           {u"zhong", u"钟", 500},
           {u"guo", u"国", 800},
           {u"guan", u"关", 600},
           {u"xue", u"学", 700},
           {u"sheng", u"生", 700},
           {u"xuesheng", u"学生", 900}}};
}

using testing::literal_words;
using testing::user_stats;
using testing::user_words;

// Members are destroyed in reverse order, so dict goes before fx; keep fx declared first, as the
// dictionary works on the fixture's files.
class StoreUserData : public ::testing::Test {
 protected:
  void open(const std::vector<TkxFixtureTable>& user = {}) {
    fx.write_base(user_data_base());
    if (!user.empty()) fx.write_user(user);
    dict = std::make_unique<TkxSqliteDictionary>(fx.base_path(), fx.user_path(), false);
    dict->set_create_missing_base(false);
    ASSERT_TRUE(dict->open());
  }

  std::int64_t user_int(const std::u16string& sql) { return fx.query_int(fx.user_path(), sql); }

  std::int32_t import(const Entries& entries) {
    // Starts at -1 because the call has to set the count itself, to 0 even when no entry is
    // accepted.
    std::int32_t imported = -1;
    EXPECT_TRUE(dict->import_user_choices(entries, imported));
    return imported;
  }

  Entries exported() {
    // The leftover entry shows that an export replaces the list instead of adding to it.
    Entries entries{{u"stale", u"stale", 1}};
    EXPECT_TRUE(dict->export_user_choices(entries));
    return entries;
  }

  std::int32_t forget(const Entries& entries) {
    std::int32_t removed = -1;
    EXPECT_TRUE(dict->forget_user_choices(entries, removed));
    return removed;
  }

  TkxFixtureDictionary fx;
  std::unique_ptr<TkxSqliteDictionary> dict;
};

TEST_F(StoreUserData, ImportReplaysFullPinyinEntriesWithCountsCappedAt400) {
  open();
  const std::int32_t imported = import({{u" ZhongGuan ", u" 中关 ", 1000},
                                        {u"diannao", u"电脑", 7},
                                        {u"xuesheng", u"学生", 3},  // a base word: statistics only
                                        {u"dn", u"电脑", 5},        // an abbreviation
                                        {u"guo", u"中", 2},         // a reading 中 does not have
                                        {u"  ", u"中关", 4},
                                        {u"zhongguan", u"", 4},
                                        {u"guanguan", u"关关", INT32_MIN}});  // imported as one commit
  // Accepted are zhongguan, diannao, xuesheng and guanguan. The abbreviation and the two entries
  // with an empty field are turned away before any commit; guo for 中 is replayed but leaves no
  // statistics row, so it is not counted.
  EXPECT_EQ(imported, 4);
  const struct {
    const char16_t* pinyin;
    const char16_t* text;
    std::int64_t commits;
    // The replayed commit counts as 1 and the rest is added on top: 1000 is capped to 400, so 399
    // are added, and 7 adds 6. INT32_MIN adds nothing and stays at 1.
    std::int64_t weight;  // -1: no user word
  } cases[] = {{u"zhongguan", u"中关", 400, 400},
               {u"diannao", u"电脑", 7, 7},
               {u"xuesheng", u"学生", 3, -1},
               {u"guanguan", u"关关", 1, 1}};
  for (const auto& c : cases) {
    const std::u16string where = u" WHERE pinyin = '" + std::u16string(c.pinyin) + u"' AND text = '" + c.text + u"'";
    EXPECT_EQ(user_int(u"SELECT commit_count FROM dict_user_stats" + where), c.commits) << u8(c.pinyin);
    EXPECT_EQ(user_int(u"SELECT weight FROM dict_user" + where), c.weight) << u8(c.pinyin);
    EXPECT_EQ(user_int(u"SELECT previous_used FROM dict_user_stats" + where), 0) << u8(c.pinyin);
    // The import stamps last_used 7201 seconds before its own clock reading, so the age can only
    // be that or more; 60 seconds are left for a slow run.
    const std::int64_t age = current_unix_seconds() - user_int(u"SELECT last_used FROM dict_user_stats" + where);
    EXPECT_GE(age, 7201) << u8(c.pinyin);
    EXPECT_LE(age, 7201 + 60) << u8(c.pinyin);
    EXPECT_FALSE(dict->is_recent_repeated_query_choice(c.pinyin, c.text)) << u8(c.pinyin);
  }
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin IN ('dn', 'guo')"), 0);
  // The imported words are offered at once.
  EXPECT_TRUE(dict->is_user_entry(u"zhongguan", u"中关"));
}

TEST_F(StoreUserData, LargestCountOfAPinyinBecomesItsLatestChoiceWhateverTheOrder) {
  // Replay goes by ascending count, so 3 comes before 9 in both cases and 钟国 is committed last.
  // Replaying in input order would leave 中国 as the latest choice in the second case.
  const Entries orders[] = {{{u"zhongguo", u"中国", 3}, {u"zhongguo", u"钟国", 9}},
                            {{u"zhongguo", u"钟国", 9}, {u"zhongguo", u"中国", 3}}};
  for (const Entries& entries : orders) {
    TkxFixtureDictionary fresh;
    fresh.write_base(user_data_base());
    TkxSqliteDictionary store(fresh.base_path(), fresh.user_path(), false);
    ASSERT_TRUE(store.open());
    std::int32_t imported = 0;
    ASSERT_TRUE(store.import_user_choices(entries, imported));
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(store.get_query_latest_choice_text(u"zhongguo"), u"钟国") << u8(entries.front().text);
  }
}

TEST_F(StoreUserData, ExportMergesTheLargestCountOfEveryWordInItsOrder) {
  open({user_words({{u"diannao", u"电脑", 5, 1},
                    {u"dn", u"电脑", 3, 1},  // not full pinyin
                    {u"xuesheng", u"学生", 2, 1}}),
        user_stats({{u"diannao", u"电脑", 7, 1},
                    {u" XueSheng ", u" 学生 ", 7, 1},  // the same word once trimmed and lower-cased
                    {u"zhong", u"中", 4, 1},           // a single character
                    {u"zhong", u"\U00020000", 3, 1},   // one character in two units
                    {u"guanguan", u"关关", 0, 1}}),    // no count recorded: counts once
        literal_words({{u"zhongguan", u"zg", u"中关", 1}})});
  const Entries entries = exported();
  // 电脑 takes the larger of weight 5 and commit count 7. The two spellings of xuesheng are separate
  // groups in SQL and merge only after trimming and lower-casing, giving 7 over 2. Equal counts
  // are then ordered by pinyin.
  EXPECT_EQ(
      entries,
      (Entries{
          {u"diannao", u"电脑", 7}, {u"xuesheng", u"学生", 7}, {u"guanguan", u"关关", 1}, {u"zhongguan", u"中关", 1}}));
  std::int32_t written = 0;
  EXPECT_EQ(user_words_export_text(entries, TkxLocalTime{2024, 3, 5, 9, 7, 30, 0}, written),
            u"# Virelune IME user words, 2024-03-05 09:07: text,pinyin,count\r\n"
            u"电脑,diannao,7\r\n学生,xuesheng,7\r\n关关,guanguan,1\r\n中关,zhongguan,1\r\n");
  // The heading line is not counted, only the four words.
  EXPECT_EQ(written, 4);
}

TEST_F(StoreUserData, ExportedWordsImportBackWithTheirCounts) {
  open();
  ASSERT_EQ(import({{u"diannao", u"电脑", 12}, {u"zhongguan", u"中关", 2}, {u"zhong", u"中", 2}}), 3);
  // The single character was learned but is no word to export.
  EXPECT_EQ(user_int(u"SELECT commit_count FROM dict_user_stats WHERE pinyin = 'zhong'"), 2);
  const Entries entries = exported();
  // Statistics and weight both reached 12 for 电脑 (one commit plus 11), so the merged export gives
  // back the imported number.
  EXPECT_EQ(entries, (Entries{{u"diannao", u"电脑", 12}, {u"zhongguan", u"中关", 2}}));

  TkxFixtureDictionary other;
  other.write_base(user_data_base());
  TkxSqliteDictionary target(other.base_path(), other.user_path(), false);
  ASSERT_TRUE(target.open());
  std::int32_t imported = 0;
  ASSERT_TRUE(target.import_user_choices(entries, imported));
  EXPECT_EQ(imported, 2);
  Entries round_trip;
  ASSERT_TRUE(target.export_user_choices(round_trip));
  EXPECT_EQ(round_trip, entries);
}

TEST_F(StoreUserData, ForgettingDeletesOnlyTheGivenReadingWithoutPenalty) {
  open({user_words({{u"diannao", u"电脑", 5, 1}, {u"dianlao", u"电脑", 2, 1}}),
        user_stats({{u"diannao", u"电脑", 7, 1}}),
        literal_words({{u"diannao", u"dn", u"电脑", 1}}),
        {u"dict_user_context_query_choice",
         {u"context_suffix", u"query_pinyin", u"text", u"commit_count", u"last_used"},
         {{u"我的", u"diannao", u"电脑", 3, 1}, {u"我的", u"dianlao", u"电脑", 1, 1}}}});
  ASSERT_TRUE(dict->is_user_entry(u"diannao", u"电脑"));
  // Only the first entry counts, matched after trimming and lower-casing. 中关 is stored in none of
  // the three tables searched, and an empty pinyin is refused.
  EXPECT_EQ(forget({{u" DianNao ", u" 电脑 ", 1}, {u"zhongguan", u"中关", 1}, {u"", u"电脑", 1}}), 1);

  EXPECT_FALSE(dict->is_user_entry(u"diannao", u"电脑"));
  for (const char16_t* table : {u"dict_user", u"dict_user_stats", u"dict_user_literal"})
    EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM " + std::u16string(table) + u" WHERE pinyin = 'diannao'"), 0)
        << u8(table);
  // These rows are deleted by query pinyin and text whatever their context, but only once the
  // reading was found in one of the three tables above.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_context_query_choice WHERE query_pinyin = 'diannao'"), 0);
  // The other reading stays, and no penalty is left behind.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user WHERE pinyin = 'dianlao'"), 1);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_context_query_choice WHERE query_pinyin = 'dianlao'"), 1);
  // A penalty would go on holding the word back after it was forgotten, so none may be written.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_penalty"), 0);
  EXPECT_EQ(dict->get_candidate_penalty(u"diannao", u"电脑"), 0);
  // Nothing is left to forget a second time.
  EXPECT_EQ(forget({{u"diannao", u"电脑", 1}}), 0);
}

TEST(StoreUserDataScript, ForgettingFindsAPairStoredInTheOtherScript) {
  const std::vector<TkxFixtureTable> tables = {user_words({{u"diannao", u"电脑", 2, 1}})};
  {
    TkxFixtureDictionary fx;
    fx.write_base(user_data_base());
    fx.write_user(tables);
    TkxSqliteDictionary plain(fx.base_path(), fx.user_path(), false);
    ASSERT_TRUE(plain.open());
    std::int32_t removed = -1;
    ASSERT_TRUE(plain.forget_user_choices({{u"diannao", u"電腦", 1}}, removed));
    // This store does not turn 電腦 into the stored 电脑, so no row matches and the word stays.
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(fx.query_int(fx.user_path(), u"SELECT COUNT(1) FROM dict_user"), 1);
  }
  testing::TkxTraditionalStore traditional(tables);
  ASSERT_TRUE(traditional.opened);
  std::int32_t removed = -1;
  ASSERT_TRUE(traditional.dict->forget_user_choices({{u"diannao", u"電腦", 1}}, removed));
  // Here the shown 電腦 is also tried in its stored spelling, 电脑, which matches. The entry counts
  // once however many of its spellings are found.
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(traditional.user_count(u"SELECT COUNT(1) FROM dict_user"), 0);
}

TEST(StoreUserDataClosed, NothingWithoutAUserDatabase) {
  TkxFixtureDictionary fx;
  fx.write_base(user_data_base());
  TkxSqliteDictionary dict(fx.base_path(), u"", false);
  ASSERT_TRUE(dict.open());
  // The presets of -1 and the stale entry show that the outputs are reset before the missing user
  // database makes each call fail.
  std::int32_t count = -1;
  EXPECT_FALSE(dict.import_user_choices({{u"diannao", u"电脑", 3}}, count));
  EXPECT_EQ(count, 0);
  count = -1;
  EXPECT_FALSE(dict.forget_user_choices({{u"diannao", u"电脑", 3}}, count));
  EXPECT_EQ(count, 0);
  Entries entries{{u"stale", u"stale", 1}};
  EXPECT_FALSE(dict.export_user_choices(entries));
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace kx
