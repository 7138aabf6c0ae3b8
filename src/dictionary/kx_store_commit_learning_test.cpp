/*
 * Runs the learning of commits against a small fixture dictionary and checks both what lands in
 * the user database and what the dictionary then answers. Most tests write a base, open a
 * dictionary over a user database that may already hold rows, record choices through the public
 * calls, and compare direct SQL reads with the bonuses and latest choices returned. The two views
 * can differ on purpose, since a choice may be stored yet held back by a filter. Ages are counted
 * back from the current time, so the expected numbers depend on age bands and not on fixed dates.
 * The last tests cover the empty-table shortcut and the clean-up that runs while a store opens.
 */
#include "common/kx_gcc_workarounds.h"
#include "dictionary/kx_store_commit_learning.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using testing::k_day;

// The words and weights here decide the outcomes below, so a changed row can move expected results
// far away. 你们 is absent, which makes nimen a learnable new word, while 北京 and 大学 are present
// without 北京大学, which makes that phrase a chain of base words. 重 has two readings with different
// weights, and 郝 weighs 100 against 600 for 好 under hao, which makes it the rare reading.
TkxFixtureBase learning_base() {
  return TkxFixtureBase{{
      {u"zhong", u"中", 900},      {u"zhong", u"重", 600},
      {u"chong", u"重", 300},      {u"guo", u"国", 800},
      {u"guo", u"过", 700},        {u"guo", u"锅", 300},
      {u"ni", u"你", 700},         {u"hao", u"好", 600},
      {u"hao", u"郝", 100},        {u"men", u"们", 500},
      {u"wo", u"我", 800},         {u"de", u"的", 900},
      {u"ba", u"吧", 500},         {u"bei", u"北", 500},
      {u"jing", u"京", 500},       {u"da", u"大", 700},
      {u"xue", u"学", 600},        {u"hai", u"海", 500},
      {u"dian", u"淀", 100},       {u"shi", u"是", 900},
      {u"zhongguo", u"中国", 900}, {u"beijing", u"北京", 800},
      {u"daxue", u"大学", 700},    {u"nihao", u"你好", 500},
      {u"women", u"我们", 700},    {u"haidianqu", u"海淀区", 300},
      {u"shiyan", u"实验", 500},   {u"shiyan", u"试验", 400},
      {u"diannao", u"电脑", 600},  {u"xuesheng", u"学生", 500},
      {u"laoshi", u"老师", 500},   {u"pengyou", u"朋友", 500},
      {u"shijian", u"时间", 500},  {u"wenti", u"问题", 500},
  }};
}

// Shared setup for the tests that need one base and one dictionary. The helpers read the user
// database itself, so they show what was stored even where the dictionary declines to offer it.
class CommitLearning : public testing::TkxStoreTest {
 protected:
  // Only the base is written here; each test opens its own dictionary afterwards, because the user
  // rows must be in place before the open. The time is taken first, so a use time recorded during
  // the test cannot be smaller than it.
  void SetUp() override {
    fx.write_base(learning_base());
    now = current_unix_seconds();
  }

  // The helpers paste their arguments into the SQL unescaped, so pass only values without a single
  // quote.
  std::u16string user_text(const std::u16string& sql) { return fx.query_text(fx.user_path(), sql); }
  // A missing row reads as -1, which the tests use to tell "not a learned word" from a word with a
  // low weight.
  std::int64_t word_weight(const std::u16string& pinyin, const std::u16string& text) {
    return user_int(u"SELECT weight FROM dict_user WHERE pinyin = '" + pinyin + u"' AND text = '" + text + u"'");
  }
  std::int64_t commit_count(const std::u16string& pinyin, const std::u16string& text) {
    return user_int(u"SELECT commit_count FROM dict_user_stats WHERE pinyin = '" + pinyin + u"' AND text = '" + text +
                    u"'");
  }
  // Reads the stored row without the age, penalty and single-character filters that
  // get_query_latest_choice_text applies.
  std::u16string latest(const std::u16string& query) {
    return user_text(u"SELECT text FROM dict_user_query_latest WHERE query_pinyin = '" + query + u"'");
  }

  std::int64_t now = 0;
};

// Each row must give its values in this column order. A previous_used of 0 stands for a pair that
// has been chosen only once.
TkxFixtureTable stats_table(const std::vector<TkxFixtureRow>& rows) {
  return {u"dict_user_stats", {u"pinyin", u"text", u"commit_count", u"last_used", u"previous_used"}, rows};
}

// Follows one word through two commits: weight and commit count both go from 1 to 2, and the bonus
// rises from 316 to 428.
TEST_F(CommitLearning, NewTwoCharacterWordCommittedTwice) {
  open_with_user();
  dict.record_commit(u"nimen", u"你们", false);
  EXPECT_EQ(word_weight(u"nimen", u"你们"), 1);
  EXPECT_EQ(commit_count(u"nimen", u"你们"), 1);
  EXPECT_EQ(latest(u"nimen"), u"你们");
  EXPECT_EQ(dict.get_query_latest_choice_text(u"nimen"), u"你们");
  EXPECT_EQ(dict.get_query_choice_bonus(u"nimen", u"你们"), 316);
  // Kept so that the second commit can be shown to move this value into previous_used; the test
  // for repeated choices depends on that pair of times.
  const std::int64_t first_use = user_int(u"SELECT last_used FROM dict_user_stats WHERE pinyin = 'nimen'");
  EXPECT_GE(first_use, now);

  // The spaces and capitals must fold to nimen. Otherwise this commit would start a second row and
  // the counts below would stay at 1.
  dict.record_commit(u" NiMen ", u"你们", false);
  EXPECT_EQ(word_weight(u"nimen", u"你们"), 2);
  EXPECT_EQ(commit_count(u"nimen", u"你们"), 2);
  EXPECT_EQ(user_int(u"SELECT previous_used FROM dict_user_stats WHERE pinyin = 'nimen'"), first_use);
  // The cached bonus of the first commit is gone.
  EXPECT_EQ(dict.get_query_choice_bonus(u"nimen", u"你们"), 428);
}

// All cases run in order on one store, so a pair expected to be stored must not be stored by an
// earlier case, or its count would be 2 instead of 1. A pair expected to be refused must not have
// been stored before either.
TEST_F(CommitLearning, WhatACommitLeavesBehind) {
  open_with_user({{u"dict_user", {u"pinyin", u"text", u"weight", u"last_used"}, {{u"zhongguo", u"中国", 4, 100}}}});
  struct Case {
    const char16_t* pinyin;
    const char16_t* text;
    bool explicit_choice;
    // The pinyin the statistics are filed under, which can differ from the typed one: zh with 重 is
    // filed under zhong, because that reading weighs 600, while ch can only become chong.
    const char16_t* stats_pinyin;  // null: nothing is written
    bool word;
  };
  const Case cases[] = {
      {u"zhongguo", u"中国", true, u"zhongguo", false},                // a base word: its old user row goes
      {u"zhong", u"中", true, u"zhong", false},                        // a single character
      {u"womendedaxue", u"我们的大学", true, u"womendedaxue", false},  // five characters
      {u"beijingdaxue", u"北京大学", false, u"beijingdaxue", false},   // a chain of base words
      {u"nihaoba", u"你好吧", true, u"nihaoba", false},                // a particle phrase
      {u"haidian", u"海淀", true, u"haidian", false},                  // a weak place alias
      {u"zg", u"中国", true, u"zg", false},                            // not full pinyin
      {u"zh", u"重", true, u"zhong", false},                           // completed to the heaviest reading
      {u"ch", u"重", true, u"chong", false},
      {u"guo", u"中", true, nullptr, false},  // 中 does not read guo
      {u"zhong", u"国", true, nullptr, false},
      {u"nimen", u"你们a", true, nullptr, false},  // not all Han
      {u"nimen", u" 你们", true, nullptr, false},
      {u"", u"你们", true, nullptr, false},
      {u"nimennimennimennimenni", u"你们你们你们你们你们你", true, nullptr, false},  // eleven characters
      {u"diannaobeijing", u"电脑北京", true, u"diannaobeijing", true},  // explicit: learned although a chain
  };
  for (const Case& c : cases) {
    dict.record_commit(c.pinyin, c.text, c.explicit_choice);
    // The commit gets the text untrimmed, but the lookup uses the trimmed form. For " 你们" this
    // shows that the pair was refused outright and not stored in a tidied form.
    const std::u16string text = trim(c.text);
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    const std::u16string where = u"'" + ascii_lower(trim(c.pinyin)) + u"' AND text = '" + text + u"'";
    KX_GCC12_BOGUS_RESTRICT_END
    const std::int64_t rows = user_int(u"SELECT COUNT(1) FROM dict_user_stats WHERE pinyin = " + where) +
                              user_int(u"SELECT COUNT(1) FROM dict_user_query_latest WHERE query_pinyin = " + where);
    // A refused pair must be absent from the statistics and from the latest choices alike, so the
    // two counts are added and compared with 0.
    if (c.stats_pinyin == nullptr) {
      EXPECT_EQ(rows, 0) << u8(c.pinyin) << " " << u8(c.text);
    } else {
      EXPECT_EQ(commit_count(c.stats_pinyin, text), 1) << u8(c.pinyin) << " " << u8(c.text);
      EXPECT_EQ(latest(c.stats_pinyin), text) << u8(c.pinyin);
    }
    // Counts by text alone, so a word filed under an unexpected pinyin would show up too. In the
    // first case it also proves that the seeded 中国 row of weight 4 is gone.
    EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user WHERE text = '" + text + u"'"), c.word ? 1 : 0)
        << u8(c.pinyin) << " " << u8(c.text);
  }
}

TEST_F(CommitLearning, ExplicitChoicesShortPhrasesAndKeptWords) {
  open_with_user();
  // A chain of base words is learned only when chosen explicitly; once it is
  // a word of the user's, later plain commits raise it.
  dict.record_commit(u"beijingdaxue", u"北京大学", false);
  // No word yet, although the commit itself is already counted in the statistics.
  EXPECT_EQ(word_weight(u"beijingdaxue", u"北京大学"), -1);
  dict.record_commit(u"beijingdaxue", u"北京大学", true);
  EXPECT_EQ(word_weight(u"beijingdaxue", u"北京大学"), 1);
  dict.record_commit(u"beijingdaxue", u"北京大学", false);
  EXPECT_EQ(word_weight(u"beijingdaxue", u"北京大学"), 2);
  // Weight and count drift apart here: three commits were counted, but the weight is 2 because the
  // first commit came before the word was learned.
  EXPECT_EQ(commit_count(u"beijingdaxue", u"北京大学"), 3);

  // A selected short phrase of three characters is no particle phrase.
  dict.record_commit(u"nihaoba", u"你好吧", true);
  // An explicit choice is enough for a chain of base words but not for a particle phrase; only the
  // short-phrase call below gets past that test.
  EXPECT_EQ(word_weight(u"nihaoba", u"你好吧"), -1);
  dict.record_selected_short_phrase(u"nihaoba", u"你好吧");
  EXPECT_EQ(word_weight(u"nihaoba", u"你好吧"), 1);
  // Both calls count as commits, including the one that created no word.
  EXPECT_EQ(commit_count(u"nihaoba", u"你好吧"), 2);
}

TEST_F(CommitLearning, CommitClearsThePairsPenaltyAndLiteralWordsAreLeftAlone) {
  open_with_user();
  dict.record_candidate_penalty(u"women", u"我们");
  EXPECT_EQ(dict.get_candidate_penalty(u"women", u"我们"), 24);
  dict.record_commit(u"women", u"我们", true);
  EXPECT_EQ(dict.get_candidate_penalty(u"women", u"我们"), 0);
  // The penalty row is deleted, not set to 0.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_penalty"), 0);

  // Once the pair is a literal word, a commit of it must add neither statistics nor a learned
  // word, so both reads below give -1 for a missing row.
  ASSERT_TRUE(dict.record_literal_user_word(u"nimen", u"你们"));
  dict.record_commit(u"nimen", u"你们", true);
  EXPECT_EQ(commit_count(u"nimen", u"你们"), -1);
  EXPECT_EQ(word_weight(u"nimen", u"你们"), -1);
}

// The first commit of 好 is stored but earns nothing. The second follows within moments, which
// makes it a recent repeat and opens both the bonus and the latest choice.
TEST_F(CommitLearning, SingleCharactersEarnBonusesOnlyWhileChosenRepeatedly) {
  open_with_user();
  dict.record_commit(u"hao", u"好", true);
  EXPECT_EQ(dict.get_query_choice_bonus(u"hao", u"好"), 0);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"hao"), u"");
  EXPECT_FALSE(dict.is_recent_repeated_query_choice(u"hao", u"好"));
  EXPECT_EQ(latest(u"hao"), u"好");  // remembered, only not offered yet

  dict.record_commit(u"hao", u"好", true);
  EXPECT_TRUE(dict.is_recent_repeated_query_choice(u"hao", u"好"));
  // Two commits give a single character 316, the value a longer word gets after one, because
  // single characters are scored on their own scale.
  EXPECT_EQ(dict.get_query_choice_bonus(u"hao", u"好"), 316);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"hao"), u"好");
}

// Four cases hold the count at 3 and vary only the age: 2, 5, 20 and 60 days give 416, 304, 236
// and 208. Others reach the caps, 640 for 20 commits of a word and 520 for 8 of a single
// character. A count of 0 earns nothing, however recent the use.
TEST_F(CommitLearning, QueryChoiceBonusTiers) {
  struct Case {
    const char16_t* pinyin;
    const char16_t* text;
    std::int32_t count;
    std::int64_t age;
    std::int32_t bonus;
  };
  const Case cases[] = {
      {u"zhongguo", u"中国", 1, 60, 316},
      {u"beijing", u"北京", 2, 60, 428},
      {u"daxue", u"大学", 3, 2 * k_day, 416},
      {u"diannao", u"电脑", 3, 5 * k_day, 304},
      {u"xuesheng", u"学生", 3, 20 * k_day, 236},
      {u"laoshi", u"老师", 3, 60 * k_day, 208},
      {u"pengyou", u"朋友", 20, 60, 640},
      {u"shijian", u"时间", 10, 200 * k_day, 600},
      {u"wenti", u"问题", 0, 60, 0},
      // Single characters (repeated within two hours): another formula and cap.
      {u"shi", u"是", 5, 60, 502},
      {u"hao", u"好", 8, 60, 520},
      // A rare reading is worth nothing until it is confirmed.
      {u"hao", u"郝", 1, 60, 0},
  };
  std::vector<TkxFixtureRow> rows;
  // The earlier use lies 600 seconds before the last one. With an age of 60 seconds both uses fall
  // inside two hours, which the single characters need to earn anything at all.
  for (const Case& c : cases) rows.push_back({c.pinyin, c.text, c.count, now - c.age, now - c.age - 600});
  // Only statistics are written and no latest-choice rows, so the expected bonuses come from
  // counts and ages and never from the fixed bonus for a remembered choice.
  open_with_user({stats_table(rows)});
  for (const Case& c : cases)
    EXPECT_EQ(dict.get_query_choice_bonus(c.pinyin, c.text), c.bonus) << u8(c.pinyin) << " " << u8(c.text);
  // A penalised pair gets nothing.
  dict.record_candidate_penalty(u"beijing", u"北京");
  // The loop above already read 428 for this pair, so a 0 here also shows that recording a penalty
  // drops the cached bonus.
  EXPECT_EQ(dict.get_query_choice_bonus(u"beijing", u"北京"), 0);
}

// A raw input choice is remembered per query without statistics, so its query need not be pinyin.
// It earns the fixed 1800 as long as it is the latest text for that query.
TEST_F(CommitLearning, RawInputChoices) {
  open_with_user();
  dict.record_raw_input_choice(u" ABC ", u"文本");
  EXPECT_EQ(dict.get_raw_input_choice(u"abc"), u"文本");
  EXPECT_EQ(dict.get_raw_input_choice(u" Abc"), u"文本");
  // A remembered choice without statistics.
  EXPECT_EQ(dict.get_query_choice_bonus(u"abc", u"文本"), 1800);
  EXPECT_EQ(dict.get_query_latest_choice_text(u"abc"), u"文本");
  // A query keeps a single latest text, so this replaces 文本, whose bonus falls from 1800 to 0 at
  // once.
  dict.record_raw_input_choice(u"abc", u"另一个");
  EXPECT_EQ(dict.get_raw_input_choice(u"abc"), u"另一个");
  EXPECT_EQ(dict.get_query_choice_bonus(u"abc", u"文本"), 0);
  // A rare reading of a character is not offered as a remembered choice.
  dict.record_raw_input_choice(u"hao", u"郝");
  EXPECT_EQ(dict.get_query_choice_bonus(u"hao", u"郝"), 0);

  // A blank query and an empty text are both dropped without a row.
  dict.record_raw_input_choice(u"  ", u"文本");
  dict.record_raw_input_choice(u"xyz", u"");
  // The two rows are abc and hao. The choice of 郝 was stored after all; only its bonus is
  // withheld.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_query_latest"), 2);
  EXPECT_EQ(dict.get_raw_input_choice(u"xyz"), u"");
}

// Each query takes another path: shiyan falls back to the statistics, shijian at 100 days is still
// young enough, wenti has only a commit 190 days old, and the choice for diannao is fresh but
// penalised.
TEST_F(CommitLearning, LatestChoiceIgnoresOldAndPenalisedChoices) {
  open_with_user(
      {{u"dict_user_query_latest",
        {u"query_pinyin", u"text", u"last_used"},
        {{u"shiyan", u"实验", now - 200 * k_day},
         {u"shijian", u"时间", now - 100 * k_day},
         {u"diannao", u"电脑", now - 60}}},
       stats_table({{u"shiyan", u"实验", 1, now - 200 * k_day, 0},
                    {u"shiyan", u"试验", 1, now - 10 * k_day, 0},
                    {u"wenti", u"问题", 3, now - 190 * k_day, 0}}),
       {u"dict_user_penalty", {u"pinyin", u"text", u"penalty", u"last_used"}, {{u"diannao", u"电脑", 24, now}}}});
  // Older than 180 days: the most recent qualifying commit instead.
  EXPECT_EQ(dict.get_query_latest_choice_text(u"shiyan"), u"试验");
  EXPECT_EQ(dict.get_query_latest_choice_text(u"shijian"), u"时间");
  // Three commits do not make up for age: the fallback to statistics is bound by the same limit of
  // 180 days.
  EXPECT_EQ(dict.get_query_latest_choice_text(u"wenti"), u"");
  EXPECT_EQ(dict.get_query_latest_choice_text(u"diannao"), u"");
  // The remembered-choice bonus follows the same filter.
  EXPECT_EQ(dict.get_query_choice_bonus(u"diannao", u"电脑"), 0);
}

// Covers the three things that shape a context bonus, namely count, age and suffix length, and
// then the choices that must not be recorded.
TEST_F(CommitLearning, ContextQueryChoices) {
  const std::u16string thirteen = u"一二三四五六七八九十一二三";
  // These characters take one UTF-16 unit each, so this is the longest suffix allowed and the full
  // string is one unit over it.
  const std::u16string twelve = thirteen.substr(0, 12);
  // The 13-unit suffix is written straight to the table because the recording call would refuse
  // it. Its bonus of 0 below therefore tests the length check on the reading side.
  open_with_user({{u"dict_user_context_query_choice",
                   {u"context_suffix", u"query_pinyin", u"text", u"commit_count", u"last_used"},
                   {{u"二天", u"beijing", u"北京", 9, now - 2 * k_day},
                    {u"十天", u"beijing", u"北京", 9, now - 10 * k_day},
                    {u"六十天", u"beijing", u"北京", 9, now - 60 * k_day},
                    {u"百天", u"beijing", u"北京", 9, now - 100 * k_day},
                    {u"零", u"beijing", u"北京", 0, now},
                    {twelve, u"beijing", u"北京", 1, now},
                    {thirteen, u"beijing", u"北京", 1, now}}}});
  // One call more than the counter can hold: the count must stop at 255 and not go on to 256. The
  // padded suffix and mixed-case query must also fold to one row.
  for (int i = 0; i < 256; ++i) dict.record_context_query_choice(u" 我在 ", u"BeiJing", u"北京");
  EXPECT_EQ(user_int(u"SELECT commit_count FROM dict_user_context_query_choice WHERE context_suffix = '我在'"), 255);

  struct Case {
    std::u16string suffix;
    std::int32_t bonus;
  };
  // A fresh count of 255 gives 394, below the cap of 420. Nine commits give 295, 197 and 98 at 2,
  // 10 and 60 days, roughly three quarters, a half and a quarter of that, and nothing at 100 days.
  // A single fresh commit gives 72.
  const Case cases[] = {{u"我在", 394}, {u"二天", 295}, {u"十天", 197}, {u"六十天", 98}, {u"百天", 0},
                        {u"零", 0},     {twelve, 72},   {thirteen, 0},  {u"", 0},        {u"没有", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(dict.get_context_query_choice_bonus(c.suffix, u"beijing", u"北京"), c.bonus) << u8(c.suffix);

  // Not recorded: a suffix of 13 units, a text that is not Han, an empty query.
  dict.record_context_query_choice(thirteen + u"四", u"beijing", u"北京");
  dict.record_context_query_choice(u"我在", u"beijing", u"Beijing");
  dict.record_context_query_choice(u"我在", u" ", u"北京");
  // Seven seeded rows and the one for 我在 make 8, so none of the three calls above added a row.
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_context_query_choice"), 8);

  // A single character chosen once earns no context bonus either.
  dict.record_context_query_choice(u"我在", u"hao", u"好");
  EXPECT_EQ(dict.get_context_query_choice_bonus(u"我在", u"hao", u"好"), 0);
}

// These calls are accepted but leave no row in either table, and the matching bonuses stay 0.
TEST_F(CommitLearning, ContextPairsAndTrigramsAreNotLearned) {
  open_with_user();
  dict.record_context_pair(u"我们", u"北京");
  dict.record_context_trigram(u"我", u"们", u"北京");
  EXPECT_EQ(dict.get_context_bonus(u"我们", u"北京"), 0);
  EXPECT_EQ(dict.get_context_trigram_bonus(u"我", u"们", u"北京"), 0);
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_bigram") + user_int(u"SELECT COUNT(1) FROM dict_user_trigram"),
            0);
}

// An empty user path leaves the dictionary with the base alone. Recording must then be harmless,
// and each query must give its neutral answer of 0, empty text or false.
TEST_F(CommitLearning, NothingWithoutAUserDatabase) {
  TkxSqliteDictionary base_only(fx.base_path(), u"", false);
  ASSERT_TRUE(base_only.open());
  base_only.record_commit(u"nimen", u"你们", true);
  base_only.record_raw_input_choice(u"abc", u"文本");
  base_only.record_context_query_choice(u"我在", u"beijing", u"北京");
  EXPECT_EQ(base_only.get_query_choice_bonus(u"nimen", u"你们"), 0);
  EXPECT_EQ(base_only.get_query_latest_choice_text(u"nimen"), u"");
  EXPECT_EQ(base_only.get_raw_input_choice(u"abc"), u"");
  EXPECT_EQ(base_only.get_context_query_choice_bonus(u"我在", u"beijing", u"北京"), 0);
  EXPECT_FALSE(base_only.is_recent_repeated_query_choice(u"nimen", u"你们"));
}

// Two hours are 7200 seconds, and both the age of the last choice and the gap between the two
// choices must fit. Uses 1000 and 3000 seconds ago pass with a gap of 2000; 1000 and 10000 fail on
// a gap of 9000; 8000 and 9000 fail on age although the gap is only 1000.
TEST(CommitLearningRepeats, RecentRepeatNeedsTwoChoicesWithinTwoHours) {
  TkxFixtureDictionary fx;
  fx.write_base(learning_base());
  const std::int64_t now = current_unix_seconds();
  struct Case {
    const char16_t* pinyin;
    const char16_t* text;
    std::int64_t last_used;
    std::int64_t previous_used;
    bool repeated;
  };
  const Case cases[] = {
      {u"zhongguo", u"中国", now - 1000, now - 3000, true},
      {u"beijing", u"北京", now - 1000, now - 10000, false},  // the two choices too far apart
      {u"daxue", u"大学", now - 8000, now - 9000, false},     // the last one too long ago
      {u"nihao", u"你好", now - 1000, 0, false},              // chosen once
      {u"women", u"我们", now - 3000, now - 1000, false},     // times out of order
  };
  std::vector<TkxFixtureRow> stats;
  std::vector<TkxFixtureRow> latest;
  for (const Case& c : cases) {
    stats.push_back({c.pinyin, c.text, 2, c.last_used, c.previous_used});
    latest.push_back({c.pinyin, c.text, c.last_used});
  }
  // The last pair was chosen repeatedly, but another text is the latest choice.
  stats.push_back({u"diannao", u"电脑", 2, now - 1000, now - 3000});
  // The times for 电脑 equal those of the first case, which passes, so the newer choice of another
  // text is the only reason left for a false answer.
  latest.push_back({u"diannao", u"店闹", now - 500});
  fx.write_user({stats_table(stats), {u"dict_user_query_latest", {u"query_pinyin", u"text", u"last_used"}, latest}});
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(dict.open());
  for (const Case& c : cases)
    EXPECT_EQ(dict.is_recent_repeated_query_choice(c.pinyin, c.text), c.repeated) << u8(c.pinyin);
  EXPECT_FALSE(dict.is_recent_repeated_query_choice(u"diannao", u"电脑"));
}

// With no learned choice stored the answers come without a lookup; a write,
// by this store or another one of the process, makes them appear at once.
TEST(CommitLearningEmpty, AWriteEndsTheEmptyAnswersAtOnce) {
  // Each case pairs a write with the query that should notice it. The lambdas capture nothing,
  // which is what lets them convert to plain function pointers.
  struct Case {
    const char* name;
    bool other_store_writes;
    void (*write)(TkxSqliteDictionary&);
    std::int32_t (*answer)(TkxSqliteDictionary&);
    std::int32_t expected;
  };
  const Case cases[] = {
      {"commit", false, [](TkxSqliteDictionary& d) { d.record_commit(u"nimen", u"你们", false); },
       [](TkxSqliteDictionary& d) { return d.get_query_choice_bonus(u"nimen", u"你们"); }, 316},
      {"raw input choice", false, [](TkxSqliteDictionary& d) { d.record_raw_input_choice(u"abc", u"文本"); },
       [](TkxSqliteDictionary& d) { return d.get_query_choice_bonus(u"abc", u"文本"); }, 1800},
      {"context choice", false,
       [](TkxSqliteDictionary& d) { d.record_context_query_choice(u"我在", u"beijing", u"北京"); },
       [](TkxSqliteDictionary& d) { return d.get_context_query_choice_bonus(u"我在", u"beijing", u"北京"); }, 72},
      {"commit by another store", true, [](TkxSqliteDictionary& d) { d.record_commit(u"nimen", u"你们", false); },
       [](TkxSqliteDictionary& d) { return d.get_query_choice_bonus(u"nimen", u"你们"); }, 316},
  };
  for (const Case& c : cases) {
    TkxFixtureDictionary fx;
    fx.write_base(learning_base());
    TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
    ASSERT_TRUE(dict.open()) << c.name;
    // This read must come before the write: it makes the store find the tables empty and remember
    // that, so the later answer shows whether the write ended the remembered state.
    EXPECT_EQ(c.answer(dict), 0) << c.name;
    EXPECT_EQ(dict.get_query_latest_choice_text(u"nimen"), u"") << c.name;
    EXPECT_EQ(dict.store().m_commit_learning.m_user_choices_empty.value(), 1) << c.name;
    if (c.other_store_writes) {
      // A second store on the same two files. Its write must reach the state held by dict, which
      // is neither reopened nor told directly.
      TkxSqliteDictionary other(fx.base_path(), fx.user_path(), false);
      ASSERT_TRUE(other.open()) << c.name;
      c.write(other);
    } else {
      c.write(dict);
    }
    EXPECT_EQ(c.answer(dict), c.expected) << c.name;
    // Checked after the query on purpose: a write only sets the value back to unread, and the next
    // query reads the tables again and leaves 0.
    EXPECT_EQ(dict.store().m_commit_learning.m_user_choices_empty.value(), 0) << c.name;
    // Emptied again: the answers are gone and the tables are known empty again.
    ASSERT_TRUE(dict.clear_user_dictionary()) << c.name;
    EXPECT_EQ(c.answer(dict), 0) << c.name;
    EXPECT_EQ(dict.store().m_commit_learning.m_user_choices_empty.value(), 1) << c.name;
  }
}

// The rows are placed in the file directly, since a normal commit would refuse several of them,
// and the open itself must then remove the bad ones. The result is read from the file, not asked
// of the dictionary.
TEST(CommitLearningPrune, OpenDeletesWeakAndInvalidEntries) {
  TkxFixtureDictionary fx;
  fx.write_base(learning_base());
  const std::int64_t now = current_unix_seconds();
  fx.write_user({
      {u"dict_user",
       {u"pinyin", u"text", u"weight", u"last_used"},
       {{u"nimen", u"你们", 2, now},             // kept
        {u"beijingdaxue", u"北京大学", 1, 0},    // suppressed and never used: deleted
        {u"beijingdaxue", u"北京大學", 1, 0},    // the other script: kept
        {u"daxuebeijing", u"大学北京", 1, now},  // suppressed but used: kept
        {u"haidian", u"海淀", 1, now},           // weak place alias: the word goes, statistics stay
        {u"zhongguo", u"中锅", 1, 0}}},          // weak char-by-char phrase: every trace goes
      stats_table({{u"nimen", u"你们", 2, now, 0},
                   {u"haidian", u"海淀", 1, now, 0},
                   {u"guo", u"中", 1, now, 0},         // 中 does not read guo
                   {u"zhongguo", u"中过", 1, now, 0},  // low evidence: the base has 中国
                   {u"hao", u"好", 1, now, 0}}),
      {u"dict_user_literal", {u"pinyin", u"jianpin", u"text", u"created_at"}, {{u"zhongguo", u"zg", u"中锅", 1}}},
      {u"dict_user_bigram", {u"left_text", u"text", u"commit_count", u"last_used"}, {{u"中锅", u"好", 1, now}}},
  });
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), true);
  // Must come before the open, because the clean-up runs inside it and has to know the user's
  // script by then: with simplified set, 北京大學 counts as the other script and survives, while 北京大学
  // does not.
  dict.set_user_dictionary_variant(dv_simplified);
  ASSERT_TRUE(dict.open());
  const std::u16string user = fx.user_path();
  // The unused chain, the place alias and 中锅 are gone. 大学北京 is just as much a chain of base words,
  // but its recorded use keeps it.
  EXPECT_EQ(fx.query_text(user, u"SELECT group_concat(text, ',') FROM (SELECT text FROM dict_user ORDER BY text)"),
            u"你们,北京大學,大学北京");
  // 海淀 lost its word but keeps its statistics, unlike guo with 中 and zhongguo with 中过, whose
  // statistics are deleted.
  EXPECT_EQ(fx.query_text(user,
                          u"SELECT group_concat(pinyin || ':' || text, ',') FROM "
                          u"(SELECT * FROM dict_user_stats ORDER BY pinyin)"),
            u"haidian:海淀,hao:好,nimen:你们");
  // 中锅 must vanish from the literal words as well, and from the bigrams, where it appears only as
  // the left-hand text.
  EXPECT_EQ(fx.query_int(user, u"SELECT COUNT(1) FROM dict_user_literal"), 0);
  EXPECT_EQ(fx.query_int(user, u"SELECT COUNT(1) FROM dict_user_bigram"), 0);
}

}  // namespace
}  // namespace kx
