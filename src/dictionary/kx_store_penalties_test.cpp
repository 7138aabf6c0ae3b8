/*
 * Runs the dictionary against fixture databases to pin how candidate penalties grow, fade, combine
 * across pinyin spellings and disappear, and what removing a word or clearing the user data
 * deletes. A test plants user rows, opens the store, acts through the public dictionary calls,
 * then compares two views: the answers the store gives, which may come from its caches, and the
 * rows SQL finds in the user database. Many tests also read an answer before the change, so that a
 * stale cache shows up afterwards. Rows written behind the store's back must be announced with
 * note_user_data_written before the next read.
 */
#include "dictionary/kx_store_penalties.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"
#include "dictionary/testing/kx_store_test.h"

namespace kx {
namespace {

using testing::k_day;

// 你们 is absent although 你 and 们 are present, so committing it under nimen creates a dict_user row
// of weight 1. Several tests read that row; listing 你们 here would upset them.
TkxFixtureBase penalty_base() {
  return TkxFixtureBase{{
      {u"ni", u"你", 700},
      {u"men", u"们", 500},
      {u"hao", u"好", 600},
      {u"wo", u"我", 800},
      {u"de", u"的", 900},
      {u"da", u"大", 700},
      {u"xue", u"学", 600},
      {u"dian", u"电", 500},
      {u"nao", u"脑", 400},
      {u"xi'an", u"西安", 700},
      {u"fang'an", u"方案", 500},
      {u"diannao", u"电脑", 600},
      {u"women", u"我们", 700},
      {u"daxue", u"大学", 700},
  }};
}

// The user tables a removal or clearing must empty, in a form for counting.
const char16_t* const k_user_tables[] = {
    u"dict_user",
    u"dict_user_literal",
    u"dict_user_stats",
    u"dict_user_fuzzy_choice",
    u"dict_user_query_latest",
    u"dict_user_context_query_choice",
    u"dict_user_completion_feedback",
    u"dict_user_long_completion_feedback",
    u"dict_user_typed_gram",
    u"dict_user_penalty",
    u"dict_user_bigram",
    u"dict_user_trigram",
    u"dict_user_query_path",
    u"dict_user_query_path_penalty",
};

// Holds the base dictionary and one reading of the clock for the tests below. The base is written
// in SetUp because open_with_user, which plants the user tables, opens the store on it.
class Penalties : public testing::TkxStoreTest {
 protected:
  void SetUp() override {
    fx.write_base(penalty_base());
    now = current_unix_seconds();
  }

  // Reads the stored column, with no fading and no store cache in between. -1 means that there is
  // no such row, which is not the same as a row holding 0. The arguments go into the SQL as they
  // stand, so they must equal the stored key and contain no apostrophe.
  std::int64_t penalty_row(const std::u16string& pinyin, const std::u16string& text) {
    return user_int(u"SELECT penalty FROM dict_user_penalty WHERE pinyin = '" + pinyin + u"' AND text = '" + text +
                    u"'");
  }
  // Adds up the rows of the text under any pinyin in four tables. Penalties, paths, bigrams and
  // trigrams are not included and need counts of their own.
  std::int64_t rows_of_text(const std::u16string& text) {
    return user_int(u"SELECT (SELECT COUNT(1) FROM dict_user WHERE text = '" + text +
                    u"') + (SELECT COUNT(1) FROM dict_user_stats WHERE text = '" + text +
                    u"') + (SELECT COUNT(1) FROM dict_user_query_latest WHERE text = '" + text +
                    u"') + (SELECT COUNT(1) FROM dict_user_literal WHERE text = '" + text + u"')");
  }

  // Unix seconds, taken once per test so that all planted ages are measured from the same moment.
  std::int64_t now = 0;
};

// The rows must give their values in this column order: pinyin, text, penalty, last_used.
TkxFixtureTable penalty_table(const std::vector<TkxFixtureRow>& rows) {
  return {u"dict_user_penalty", {u"pinyin", u"text", u"penalty", u"last_used"}, rows};
}

// Five rejections give 5 * 24 = 120, exactly the cap, so the sixth and seventh change nothing.
// Writing with blanks and capitals but reading with the tidy key shows that both meet at one key,
// and reading after each write shows that a value cached by the previous read is not served again.
TEST_F(Penalties, CandidatePenaltiesGrowToTheirCap) {
  open_with_user();
  const std::int32_t expected[] = {24, 48, 72, 96, 120, 120, 120};
  for (std::int32_t value : expected) {
    dict.record_candidate_penalty(u" NiHao ", u" 你好 ");
    EXPECT_EQ(dict.get_candidate_penalty(u"nihao", u"你好"), value);
  }
  // The stored column stops at 120 as well, so the cap is applied when writing and not just when
  // reading.
  EXPECT_EQ(penalty_row(u"nihao", u"你好"), 120);
  EXPECT_EQ(dict.get_candidate_penalty(u"nihao", u"您好"), 0);
  EXPECT_EQ(dict.get_candidate_penalty(u"", u"你好"), 0);
  dict.record_candidate_penalty(u"nihao", u"");
  dict.record_candidate_penalty(u"", u"你好");
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_penalty"), 1);
}

TEST_F(Penalties, OldPenaltiesFade) {
  struct Case {
    const char16_t* pinyin;
    std::int64_t age;
    std::int32_t value;
  };
  // Every row stores 100, so the expected value reads as the percentage left: 85 after 8 days, 65
  // after 40, 20 after 200. A last use in the future, here one day ahead, counts as fresh and does
  // not raise the penalty.
  const Case cases[] = {{u"a", 3 * k_day, 100},  {u"b", 8 * k_day, 85},   {u"c", 40 * k_day, 65},
                        {u"d", 100 * k_day, 40}, {u"e", 200 * k_day, 20}, {u"f", -k_day, 100}};
  std::vector<TkxFixtureRow> rows;
  for (const Case& c : cases) rows.push_back({c.pinyin, u"字", 100, now - c.age});
  rows.push_back({u"g", u"字", 100, 0});  // no time: no fading
  open_with_user({penalty_table(rows)});
  for (const Case& c : cases) EXPECT_EQ(dict.get_candidate_penalty(c.pinyin, u"字"), c.value) << u8(c.pinyin);
  EXPECT_EQ(dict.get_candidate_penalty(u"g", u"字"), 100);
}

TEST_F(Penalties, BothSpellingsOfAPinyinCount) {
  open_with_user({penalty_table({{u"xian", u"西安", 50, now},
                                 {u"fang'an", u"方案", 120, now - 40 * k_day},  // fades to 78
                                 {u"fangan", u"方案", 70, now},
                                 {u"ke'ai", u"可爱", 120, now - 200 * k_day},  // fades to 24
                                 {u"keai", u"可爱", 70, now}})});
  // No row is planted for xi'an itself; the 50 comes from its letters-only spelling xian.
  EXPECT_EQ(dict.get_candidate_penalty(u"xi'an", u"西安"), 50);
  EXPECT_EQ(dict.get_candidate_penalty(u"Xi'An", u"西安"), 50);
  // The pinyin's own row wins here: 120 at 65 percent is 78, more than the fresh 70 under fangan.
  EXPECT_EQ(dict.get_candidate_penalty(u"fang'an", u"方案"), 78);
  // Fading comes before the comparison: 120 at 20 percent is 24, so the fresh 70 under keai wins.
  // Picking the larger stored number first would choose the 120 and answer 24.
  EXPECT_EQ(dict.get_candidate_penalty(u"ke'ai", u"可爱"), 70);
  EXPECT_EQ(dict.get_candidate_penalty(u"keai", u"可爱"), 70);
  // Planted under the apostrophe form: the letters-only query does not see it.
  EXPECT_EQ(dict.get_candidate_penalty(u"fangan", u"方案"), 70);
}

TEST_F(Penalties, WithNoPenaltyLearnedNoneIsLookedUpUntilOneIsWritten) {
  open_with_user();
  EXPECT_EQ(dict.get_candidate_penalty(u"nihao", u"你好"), 0);
  // The first lookup turned the flag from its unread -1 into 1, and that alone answers 0, so the
  // row statement is never prepared.
  EXPECT_EQ(dict.store().m_penalties.m_candidate_penalties_empty.value(), 1);
  EXPECT_EQ(dict.store().m_penalties.m_stmt_candidate_penalty, nullptr);  // no row was asked for
  // A penalty recorded here, and one a removal adds, are seen at once.
  dict.record_candidate_penalty(u"nihao", u"你好");
  // The flag stood at 1 a moment ago. A write that left it alone would still give 0 here.
  EXPECT_EQ(dict.get_candidate_penalty(u"nihao", u"你好"), k_candidate_penalty_step);
  // Deleted outside the store, whose flag and caches go on describing the old row until the next
  // call announces the change.
  ASSERT_TRUE(fx.exec(fx.user_path(), u"DELETE FROM dict_user_penalty;"));
  note_user_data_written(dict.store());
  EXPECT_EQ(dict.get_candidate_penalty(u"nihao", u"你好"), 0);
  EXPECT_EQ(dict.store().m_penalties.m_candidate_penalties_empty.value(), 1);
  // The flag is 1 again at this point, so the read after the removal checks that the removal
  // resets it too, not just a recorded rejection.
  dict.record_commit(u"nimen", u"你们", true);
  dict.remove_user_entry(u"nimen", u"你们");
  EXPECT_GT(dict.get_candidate_penalty(u"nimen", u"你们"), 0);
  // Written by another connection: the change of user data makes the store
  // read the table again.
  ASSERT_TRUE(fx.exec(fx.user_path(), u"DELETE FROM dict_user_penalty;"));
  note_user_data_written(dict.store());
  // This read marks the table as empty once more, so the row inserted next meets a store that
  // believes there is none.
  EXPECT_EQ(dict.get_candidate_penalty(u"women", u"我们"), 0);
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user_penalty(pinyin, text, penalty, last_used) "
                      u"VALUES ('women', '我们', 60, strftime('%s','now'));"));
  note_user_data_written(dict.store());
  EXPECT_EQ(dict.get_candidate_penalty(u"women", u"我们"), 60);
}

TEST_F(Penalties, APenaltyEndsTheLatestChoiceAtOnce) {
  open_with_user();
  dict.record_commit(u"nimen", u"你们", true);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nimen"), u"你们");
  EXPECT_GT(dict.get_query_choice_bonus(u"nimen", u"你们"), 0);
  // One rejection is enough to delete the latest-choice row and bring the choice bonus to 0. The
  // two reads above come first so that answers remembered from before the rejection would be
  // caught.
  dict.record_candidate_penalty(u"nimen", u"你们");
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nimen"), u"");
  EXPECT_EQ(dict.get_query_choice_bonus(u"nimen", u"你们"), 0);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_latest"), 0);
  // The word itself stays.
  EXPECT_EQ(user_int(u"SELECT weight FROM dict_user WHERE text = '你们'"), 1);
}

TEST_F(Penalties, ACommittedTextLosesItsPenaltiesUnderItsKey) {
  // The word's penalty (either spelling of the pinyin) and every penalised
  // path that spells it go; the rival's penalties and the word's penalty
  // under another key stay.
  open_with_user();
  dict.record_candidate_penalty(u"fangan", u"方案");
  dict.record_candidate_penalty(u"fang'an", u"方案");
  dict.record_candidate_penalty(u"fangan", u"反感");
  dict.record_candidate_penalty(u"fanan", u"方案");
  dict.record_query_segment_path_penalty(u"fangan", u"方\u0003案");
  dict.record_query_segment_path_penalty(u"fangan", u"反\u0003感");
  // Both values must be above 0 here, or the zeros after the clearing would prove nothing.
  ASSERT_GT(dict.get_candidate_penalty(u"fangan", u"方案"), 0);
  ASSERT_GT(dict.get_query_segment_path_penalty(u"fangan", u"方\u0003案"), 0);

  // The call uses the apostrophe spelling and a padded text, yet has to reach rows recorded under
  // fangan, so the pinyin is compared by its letters and the text is trimmed. The path 方, U+0003,
  // 案 is included because its parts join to 方案.
  dict.clear_committed_penalties(u"fang'an", u" 方案 ");
  EXPECT_EQ(dict.get_candidate_penalty(u"fangan", u"方案"), 0);
  EXPECT_EQ(dict.get_candidate_penalty(u"fang'an", u"方案"), 0);
  EXPECT_EQ(penalty_row(u"fangan", u"方案"), -1);  // the row is gone, not zeroed
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"fangan", u"方\u0003案"), 0);
  EXPECT_GT(dict.get_candidate_penalty(u"fangan", u"反感"), 0);
  EXPECT_GT(dict.get_candidate_penalty(u"fanan", u"方案"), 0);
  EXPECT_GT(dict.get_query_segment_path_penalty(u"fangan", u"反\u0003感"), 0);
}

TEST_F(Penalties, ThePenaltiesAreListedAndRemovedOneByOne) {
  // 120 stored 40 days ago is listed as 78, the value a lookup would give, while the two fresh
  // rows keep their 24 and 96.
  open_with_user({penalty_table({{u"nihao", u"拟好", 120, now - 40 * k_day}, {u"women", u"我门", 24, now}}),
                  {u"dict_user_query_path_penalty",
                   {u"query_pinyin", u"path_text", u"penalty", u"last_used"},
                   {{u"nihaoma", u"你\u0003好吗", 96, now}}}});
  std::vector<TkxCandidatePenaltyEntry> listed;
  ASSERT_TRUE(dict.export_candidate_penalties(listed));
  // The newest first within each kind, decayed as they read today.
  const std::vector<TkxCandidatePenaltyEntry> expected = {
      {u"women", u"我门", 24, false}, {u"nihao", u"拟好", 78, false}, {u"nihaoma", u"你\u0003好吗", 96, true}};
  EXPECT_EQ(listed, expected);

  // Starts at -1 so that a count which was never written cannot pass for a result.
  std::int32_t removed = -1;
  // An entry is found by pinyin, text and the path flag. The penalty passed is 0 while the rows
  // hold 120 and 96, so it plays no part in the match, and NiHao still finds the row of nihao.
  ASSERT_TRUE(dict.remove_candidate_penalties(
      {{u"NiHao", u"拟好", 0, false}, {u"nihaoma", u"你\u0003好吗", 0, true}, {u"nihao", u"你好", 0, false}}, removed));
  EXPECT_EQ(removed, 2);  // the third names no row
  EXPECT_EQ(dict.get_candidate_penalty(u"nihao", u"拟好"), 0);
  EXPECT_EQ(dict.get_query_segment_path_penalty(u"nihaoma", u"你\u0003好吗"), 0);
  EXPECT_EQ(dict.get_candidate_penalty(u"women", u"我门"), 24);
  ASSERT_TRUE(dict.export_candidate_penalties(listed));
  EXPECT_EQ(listed.size(), 1u);
}

TEST_F(Penalties, ClosedStoreTakesNoPenalty) {
  open_with_user();
  dict.close();
  // A penalty recorded after the close is dropped without an error, and the table stays empty.
  dict.record_candidate_penalty(u"nimen", u"你们");
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_penalty"), 0);
}

TEST_F(Penalties, RemovingAWordDeletesItUnderEveryReading) {
  const std::u16string path_sep(1, kx_segment_path_sep);
  // 你们 is planted under nimen, nimn, ni'men and nm, though the removal names only nimen. Other
  // rows are there to survive: 你门, one character apart, the path 你们 + 好, and the bigram and
  // trigram without 你们.
  open_with_user({
      {u"dict_user",
       {u"pinyin", u"text", u"weight", u"last_used"},
       {{u"nimen", u"你们", 3, now}, {u"nimn", u"你们", 1, now}}},
      {u"dict_user_literal", {u"pinyin", u"jianpin", u"text", u"created_at"}, {{u"ni'men", u"nm", u"你们", now}}},
      {u"dict_user_stats",
       {u"pinyin", u"text", u"commit_count", u"last_used"},
       {{u"nimen", u"你们", 3, now}, {u"nm", u"你们", 1, now}, {u"nimen", u"你门", 1, now}}},
      {u"dict_user_query_latest", {u"query_pinyin", u"text", u"last_used"}, {{u"nm", u"你们", now}}},
      {u"dict_user_query_path",
       {u"query_pinyin", u"path_text", u"commit_count", u"last_used"},
       {{u"nimen", u"你" + path_sep + u"们", 1, now},
        {u"nimenhao", u"你" + path_sep + u"们", 1, now},
        {u"nimenhao", u"你们" + path_sep + u"好", 1, now}}},
      {u"dict_user_bigram",
       {u"left_text", u"text", u"commit_count", u"last_used"},
       {{u"你们", u"好", 1, now}, {u"我", u"你们", 1, now}, {u"我", u"好", 1, now}}},
      {u"dict_user_trigram",
       {u"prev_prev_text", u"prev_text", u"text", u"commit_count", u"last_used"},
       {{u"你们", u"好", u"的", 1, now},
        {u"我", u"你们", u"好", 1, now},
        {u"我", u"好", u"你们", 1, now},
        {u"我", u"好", u"的", 1, now}}},
  });
  // These reads come before the removal so that it has remembered answers to drop; the same
  // questions are asked again afterwards.
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nm"), u"你们");
  const std::int32_t bonus_before = dict.get_query_choice_bonus(u"nimen", u"你们");
  EXPECT_GT(bonus_before, 0);

  dict.remove_user_entry(u" NiMen ", u"你们");
  EXPECT_EQ(rows_of_text(u"你们"), 0);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_stats"), 1);  // 你门 stays
  // Both paths whose parts join to 你们 go, including the one under nimenhao. The path 你们 + 好 spells
  // 你们好, which is another text, and stays.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_path"), 1);
  // A row goes when the text stands in any of its positions: two of the three bigrams and three of
  // the four trigrams.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_bigram"), 1);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_trigram"), 1);
  // Only the given reading is penalised.
  EXPECT_EQ(penalty_row(u"nimen", u"你们"), 80);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_penalty"), 1);
  EXPECT_EQ(dict.get_candidate_penalty(u"nimen", u"你们"), 80);
  EXPECT_EQ(dict.get_query_choice_bonus(u"nimen", u"你们"), 0);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nm"), u"");

  // The first removal gave 80. Each further one adds 80 although no word row is left to delete:
  // 160, 240, 320, then 400 is cut to the cap of 360.
  const std::int32_t expected[] = {160, 240, 320, 360, 360};
  for (std::int32_t value : expected) {
    dict.remove_user_entry(u"nimen", u"你们");
    EXPECT_EQ(dict.get_candidate_penalty(u"nimen", u"你们"), value);
  }
}

TEST_F(Penalties, RemovalPenalisesOnlyWordsOfTwoToFourCharacters) {
  open_with_user({{u"dict_user_stats",
                   {u"pinyin", u"text", u"commit_count", u"last_used"},
                   {{u"womendedaxue", u"我们的大学", 1, now}, {u"hao", u"好", 1, now}, {u"women", u"我们", 1, now}}}});
  // Five characters, one and two: all three lose their statistics, but only 我们 lies within the two
  // to four that earn a penalty.
  dict.remove_user_entry(u"womendedaxue", u"我们的大学");
  dict.remove_user_entry(u"hao", u"好");
  dict.remove_user_entry(u"women", u"我们");
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_stats"), 0);
  EXPECT_EQ(fx.query_text(fx.user_path(), u"SELECT group_concat(pinyin || ':' || text) FROM dict_user_penalty"),
            u"women:我们");
  // A text of blanks is empty once trimmed, so the call does nothing and the count stays at the
  // one row of 我们.
  dict.remove_user_entry(u"women", u"  ");
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_penalty"), 1);
}

TEST(PenaltiesScript, RemovalFindsTheWordStoredInTheOtherScript) {
  const std::vector<TkxFixtureTable> tables = {{u"dict_user",
                                                {u"pinyin", u"text", u"weight", u"last_used"},
                                                {{u"diannao", u"电脑", 2, 1}, {u"diannao", u"電腦", 1, 1}}}};
  {
    // Without script handling only the given spelling goes.
    TkxFixtureDictionary fx;
    fx.write_base(penalty_base());
    fx.write_user(tables);
    TkxSqliteDictionary plain(fx.base_path(), fx.user_path(), false);
    ASSERT_TRUE(plain.open());
    plain.remove_user_entry(u"diannao", u"電腦");
    EXPECT_EQ(fx.query_text(fx.user_path(), u"SELECT group_concat(text) FROM dict_user"), u"电脑");
  }
  testing::TkxTraditionalStore traditional(tables);
  ASSERT_TRUE(traditional.opened);
  // With script handling one call deletes both spellings and leaves two penalty rows under the
  // pinyin, where the plain store above kept 电脑.
  traditional.dict->remove_user_entry(u"diannao", u"電腦");
  EXPECT_EQ(traditional.user_count(u"SELECT COUNT(1) FROM dict_user"), 0);
  EXPECT_EQ(traditional.user_count(u"SELECT COUNT(1) FROM dict_user_penalty WHERE pinyin = 'diannao'"), 2);
}

TEST_F(Penalties, ClearingEmptiesEveryUserTableAndCache) {
  const std::u16string path_sep(1, kx_segment_path_sep);
  open_with_user({
      {u"dict_user_literal", {u"pinyin", u"jianpin", u"text", u"created_at"}, {{u"dian'nao", u"dn", u"电脑", now}}},
      {u"dict_user_fuzzy_choice", {u"pinyin", u"text", u"commit_count", u"last_used"}, {{u"lihao", u"你好", 1, now}}},
      {u"dict_user_context_query_choice",
       {u"context_suffix", u"query_pinyin", u"text", u"commit_count", u"last_used"},
       {{u"我在", u"daxue", u"大学", 3, now}}},
      {u"dict_user_completion_feedback",
       {u"typed_prefix", u"full_pinyin", u"text", u"accept_count", u"last_used"},
       {{u"dax", u"daxue", u"大学", 1, now}}},
      {u"dict_user_long_completion_feedback",
       {u"anchor_path", u"suffix_text", u"accept_count", u"last_used"},
       {{u"我们", u"的", 1, now}}},
      {u"dict_user_typed_gram",
       {u"text", u"count", u"followed", u"last_used"},
       {{u"我们的", 5, 0, now}, {u"我们", 0, 5, now}}},
      {u"dict_user_bigram", {u"left_text", u"text", u"commit_count", u"last_used"}, {{u"我", u"们", 1, now}}},
      {u"dict_user_trigram",
       {u"prev_prev_text", u"prev_text", u"text", u"commit_count", u"last_used"},
       {{u"我", u"们", u"的", 1, now}}},
      {u"dict_user_query_path",
       {u"query_pinyin", u"path_text", u"commit_count", u"last_used"},
       {{u"women", u"我" + path_sep + u"们", 1, now}}},
      {u"dict_user_query_path_penalty",
       {u"query_pinyin", u"path_text", u"penalty", u"last_used"},
       {{u"women", u"我" + path_sep + u"们", 1, now}}},
  });
  // dict_user, the latest choices and the penalties have no planted rows. These calls fill them,
  // so their zero counts after the clearing mean something.
  dict.record_commit(u"nimen", u"你们", true);
  dict.record_commit(u"daxue", u"大学", true);
  dict.record_candidate_penalty(u"diannao", u"电脑");
  // These reads show that there is something to lose and give the store answers to remember, so
  // the zeros after the clearing cover its caches as well as its tables.
  EXPECT_EQ(dict.get_candidate_penalty(u"diannao", u"电脑"), 24);
  EXPECT_GT(dict.get_query_choice_bonus(u"nimen", u"你们"), 0);
  EXPECT_GT(dict.get_context_query_choice_bonus(u"我在", u"daxue", u"大学"), 0);
  std::u16string suffix;
  std::int32_t anchor = 0, support = 0, total = 0;
  EXPECT_TRUE(dict.lookup_typed_continuation(u"我们", u"", suffix, anchor, support, total));
  // Moved away from 64 so that the reset is visible: the clearing must put both countdowns back to
  // 64.
  dict.store().m_bigram_prune_countdown = 3;
  dict.store().m_context_query_choice_prune_countdown = 5;

  // An open batch is given up first.
  dict.begin_learning_batch();
  dict.record_commit(u"women", u"我们", true);
  ASSERT_TRUE(dict.clear_user_dictionary());
  EXPECT_EQ(dict.store().m_write_batch_depth, 0);
  // The batch is already gone, so this late commit must have nothing to save. It runs before the
  // counts, which would reveal a row it brought back.
  dict.commit_learning_batch();

  for (const char16_t* table : k_user_tables)
    EXPECT_EQ(user_int(std::u16string(u"SELECT COUNT(1) FROM ") + table), 0) << u8(table);
  EXPECT_EQ(dict.get_candidate_penalty(u"diannao", u"电脑"), 0);
  EXPECT_EQ(dict.get_query_choice_bonus(u"nimen", u"你们"), 0);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nimen"), u"");
  EXPECT_EQ(dict.get_context_query_choice_bonus(u"我在", u"daxue", u"大学"), 0);
  EXPECT_FALSE(dict.lookup_typed_continuation(u"我们", u"", suffix, anchor, support, total));
  EXPECT_FALSE(dict.is_user_entry(u"nimen", u"你们"));
  EXPECT_EQ(dict.store().m_bigram_prune_countdown, 64);
  EXPECT_EQ(dict.store().m_context_query_choice_prune_countdown, 64);
  EXPECT_EQ(dict.store().m_literal_user_words_available, 0);

  // Row ids start again.
  dict.record_commit(u"women", u"我们", true);
  dict.record_commit(u"nimen", u"你们", true);
  // 我们 was committed first, but it is a base word and takes no dict_user row, so 你们 gets id 1.
  EXPECT_EQ(user_int(u"SELECT id FROM dict_user WHERE text = '你们'"), 1);
}

TEST_F(Penalties, ClearingFailsAndKeepsEverythingWhileAnotherWriterHoldsTheLock) {
  open_with_user();
  dict.record_commit(u"nimen", u"你们", true);
  TkxSqliteConnection other(fx.user_path());
  ASSERT_TRUE(other.open());
  // SQLite lets one connection write at a time, and IMMEDIATE takes that right at once instead of
  // at the first write, so the clearing cannot get it.
  ASSERT_TRUE(other.exec(u"BEGIN IMMEDIATE TRANSACTION;"));
  EXPECT_FALSE(dict.clear_user_dictionary());
  ASSERT_TRUE(other.exec(u"ROLLBACK;"));
  other.close();
  // A failed clearing leaves both views as they were: the stored row and the store's own answer.
  EXPECT_EQ(user_int(u"SELECT weight FROM dict_user WHERE text = '你们'"), 1);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nimen"), u"你们");
}

TEST(PenaltiesClosed, NothingWithoutAUserDatabase) {
  TkxFixtureDictionary fx;
  fx.write_base(penalty_base());
  TkxSqliteDictionary dict(fx.base_path(), u"", false);
  ASSERT_TRUE(dict.open());
  // Opening with a base alone succeeds. Recording and removing have no result to report and simply
  // do nothing, while clearing returns false.
  dict.record_candidate_penalty(u"nimen", u"你们");
  dict.remove_user_entry(u"nimen", u"你们");
  EXPECT_EQ(dict.get_candidate_penalty(u"nimen", u"你们"), 0);
  EXPECT_FALSE(dict.clear_user_dictionary());
}

}  // namespace
}  // namespace kx
