/*
 * Runs the main lookup end to end against small databases and checks which texts come back, in
 * what order, with which scores and through which cache. A test writes its own base rows and,
 * where needed, user tables, opens a store on them and then queries it by typed pinyin. Expected
 * scores are either worked out from the stored weights or rebuilt from the store's own bonus
 * functions, so a change in a scoring constant shows up here. The cache tests depend on the order
 * of steps: a first lookup fills the caches, rows are then changed underneath, and a repeated
 * query shows whether kept or fresh rows answered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_exact_lookup.h"
#include "dictionary/kx_store_lifecycle.h"
#include "dictionary/kx_store_main_lookup.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"

namespace kx {
namespace {

using Strings = std::vector<std::u16string>;

using testing::find_text;
using testing::user_stats;
using testing::user_words;

// Holds one dictionary fixture and one store per test. The store pointer stays null until open has
// run, so open has to come before any lookup.
class MainLookupTest : public ::testing::Test {
 protected:
  // Writes the files first and opens the store on them afterwards. The user file is written just
  // when tables are given, though its path is passed either way. The helper returns void because
  // ASSERT_TRUE cannot be used in a function that returns a value.
  void open(const TkxFixtureBase& base, const std::vector<TkxFixtureTable>& user = {}) {
    fx.write_base(base);
    if (!user.empty()) fx.write_user(user);
    store = std::make_unique<TkxSqliteDictionary>(fx.base_path(), fx.user_path(), false);
    store->set_create_missing_base(false);
    ASSERT_TRUE(store->open());
  }

  TkxCandidateList lookup(const std::u16string& query) {
    TkxCandidateList results;
    // The returned flag must agree with the list being non-empty. Checking it here covers each
    // query made through this helper, so the tests can look at the list alone.
    const bool found = store->lookup(query, results);
    EXPECT_EQ(found, !results.empty()) << u8(query);
    return results;
  }

  // What the learned-choice slots add to a word with an empty comment.
  std::int32_t choice_lift(const std::u16string& query, const std::u16string& text) {
    // A choice bonus below 200 earns nothing. From 200 on the word gains 1200, and a further 1800
    // when it is also the latest choice for the query, 3000 in total.
    if (store->get_query_choice_bonus(query, text) < 200) return 0;
    return store->get_query_latest_choice_text(query) == text ? 1200 + 1800 : 1200;
  }

  // Keeps the order of the list, so comparing against a fixed list of texts checks the ranking as
  // well as the membership.
  static Strings texts(const TkxCandidateList& list) {
    Strings out;
    for (const TkxCandidate& c : list) out.push_back(c.text);
    return out;
  }

  TkxFixtureDictionary fx;
  // Declared after the fixture and therefore destroyed before it, so the store is gone by the time
  // the fixture that supplied its file paths is torn down.
  std::unique_ptr<TkxSqliteDictionary> store;
};

// Four syllables: no abbreviation scan and no prefix-popularity lift, so the
// stored weights decide alone.
TEST_F(MainLookupTest, FullPinyinMergesUserAndBaseRowsInTheFinalOrder) {
  const std::int64_t now = current_unix_seconds();
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500},
                       {u"zhonghuarenmin", u"中華人民", 500, {}, u"trad"},
                       {u"zhonghuarenmin", u"中胡阿人民", 500},  // five characters read zhong hu a ren min
                       {u"zhonghuarenmin", u"忠华仁民", 700},
                       {u"zhonghuarenmin", u"种花人民", 90}}},
       {user_words({{u"zhonghuarenmin", u"钟华人民", 500, now},
                    {u"zhonghuarenmin", u"忠华仁民", 900, now},    // the base row stands for it
                    {u"zhonghuarenmin", u"中华人民共", 950, now}}  // five characters: no user word
                   )});
  const TkxCandidateList results = lookup(u"zhonghuarenmin");
  // Weights decide first: 700, then four words at 500, then 90. Within the tie the user word
  // leads, the two base words without a comment follow, and the one commented trad comes last
  // although its row was written before 中胡阿人民.
  EXPECT_EQ(texts(results), (Strings{u"忠华仁民", u"钟华人民", u"中华人民", u"中胡阿人民", u"中華人民", u"种花人民"}));
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[0].source, cs_rule);
  // The user row for the same text weighs 900, yet the score is the base weight of 700: the
  // duplicate neither replaces the base candidate nor raises it.
  EXPECT_EQ(results[0].score, 700);
  EXPECT_TRUE(results[0].has_dict_weight);
  EXPECT_EQ(results[0].dict_weight, 700);
  EXPECT_EQ(results[1].source, cs_user);
  EXPECT_EQ(results[1].score, 500);
  // A user word carries its weight in the score alone; the dictionary weight stays unset because
  // no base row stands behind it.
  EXPECT_FALSE(results[1].has_dict_weight);
  EXPECT_EQ(results[4].comment, u"trad");
  for (const TkxCandidate& c : results) {
    EXPECT_EQ(c.fuzzy_cost, 0);
    EXPECT_EQ(c.display_kind, cdk_default);
  }
  // Typed in capitals, the same answer.
  EXPECT_EQ(texts(lookup(u"ZhongHuaRenMin")), texts(results));
}

TEST_F(MainLookupTest, LearnedStatsBonusNeedsAWeightAboveTwoHundredTwenty) {
  const std::int64_t now = current_unix_seconds();
  // Both words have the same learned record, two commits a minute ago under the typed pinyin, so a
  // difference in lift can come only from the base weights of 500 and 200.
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}, {u"zhonghuarenmin", u"忠华人民", 200}}},
       {user_stats({{u"zhonghuarenmin", u"中华人民", 2, now - 60}, {u"zhonghuarenmin", u"忠华人民", 2, now - 60}})});
  const std::int32_t bonus = user_entry_recency_score(2, now - 60, current_unix_seconds());
  ASSERT_GT(bonus, 0);
  const TkxCandidateList results = lookup(u"zhonghuarenmin");
  ASSERT_NE(find_text(results, u"中华人民"), nullptr);
  ASSERT_NE(find_text(results, u"忠华人民"), nullptr);
  // The same commits may also count as a learned choice for this query, so whatever choice_lift
  // reports is added on top of the recency bonus.
  EXPECT_EQ(find_text(results, u"中华人民")->score, 500 + bonus + choice_lift(u"zhonghuarenmin", u"中华人民"));
  // Learned under this pinyin, so the text-wide stats bonus does not apply.
  EXPECT_EQ(find_text(results, u"忠华人民")->score, 200);
}

TEST_F(MainLookupTest, TextWideStatsBonusIsHalvedForACommentedCandidate) {
  const std::int64_t now = current_unix_seconds();
  // The stats rows are filed under zhrm and zhonghuarm, not under the typed pinyin, which leaves
  // room for the text-wide bonus. 中华人民 sums to 2 + 1 = 3 commits with the newest an hour old, the
  // same totals as 中華人民, so the two lifts differ just by the halving.
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}, {u"zhonghuarenmin", u"中華人民", 400, {}, u"note"}}},
       {user_stats({{u"zhrm", u"中华人民", 2, now - 3600},
                    {u"zhonghuarm", u"中华人民", 1, now - 7200},
                    {u"zhrm", u"中華人民", 3, now - 3600}})});
  const std::int64_t later = current_unix_seconds();
  const TkxCandidateList results = lookup(u"zhonghuarenmin");
  ASSERT_NE(find_text(results, u"中华人民"), nullptr);
  ASSERT_NE(find_text(results, u"中華人民"), nullptr);
  // Commits under every pinyin are summed; the latest use counts.
  EXPECT_EQ(find_text(results, u"中华人民")->score, 500 + user_stats_text_bonus(3, now - 3600, later));
  EXPECT_EQ(find_text(results, u"中華人民")->score, 400 + user_stats_text_bonus(3, now - 3600, later) / 2);
}

TEST_F(MainLookupTest, NearTiedExactWordsAreLiftedByPrefixPopularity) {
  open(TkxFixtureBase{{{u"shijian", u"时间", 1000},
                       {u"shijian", u"实践", 930},
                       {u"shijian", u"事件", 880},
                       {u"shijianbiao", u"时间表", 800},
                       {u"shijianxing", u"实践性", 600},
                       {u"shijianxing", u"事件性", 600}}});
  // The lift is eight times the prefix bonus, capped at 960, a cap reached once the bonus is 120.
  // Taking the bonus from the store keeps the test independent of how that bonus is computed.
  const std::int32_t lift_time = std::min(8 * store->get_base_text_prefix_bonus(u"时间"), 960);
  const std::int32_t lift_practice = std::min(8 * store->get_base_text_prefix_bonus(u"实践"), 960);
  ASSERT_GT(lift_time, 0);
  ASSERT_GT(lift_practice, 0);
  // 事件 has a prefix bonus of its own, so its unchanged score below is due to its distance from the
  // top weight and not to a lack of popularity.
  ASSERT_GT(store->get_base_text_prefix_bonus(u"事件"), 0);
  const TkxCandidateList results = lookup(u"shijian");
  EXPECT_EQ(find_text(results, u"时间")->score, 1000 + lift_time);
  EXPECT_EQ(find_text(results, u"实践")->score, 930 + lift_practice);  // 93 % of the top
  EXPECT_EQ(find_text(results, u"事件")->score, 880);                  // 120 below and 88 %
}

TEST_F(MainLookupTest, TwoLetterAbbreviationScoresByCommonnessAndCharacterFit) {
  // The single-character rows supply the character weights. 妈 counted twice gives 1600, while 美
  // and 满 give 900 + 100 = 1000, half of which, 500, is still above the cap of 420. Both words
  // weigh 1000, so what separates them is the doubled-letter bonus of one and the deduction for
  // the light 满 in the other.
  open(TkxFixtureBase{{{u"mama", u"妈妈", 1000, {u"mm"}},
                       {u"meiman", u"美满", 1000, {u"mm"}},
                       {u"ma", u"妈", 800},
                       {u"mei", u"美", 900},
                       {u"man", u"满", 100},
                       {u"zhongguo", u"中国", 900, {u"zg"}}}});
  const TkxCandidateList results = lookup(u"mm");
  EXPECT_EQ(texts(results), (Strings{u"妈妈", u"美满"}));
  ASSERT_EQ(results.size(), 2u);
  // nearest(ln 1001 x 68) = 470, +18 for two syllables, character weights
  // min(nearest(1600 x 0.5), 420) = 420, the doubled-letter bonus
  // nearest(850) + 160, and the text's own prefix popularity
  // nearest(ln 1001 x 18) = 124.
  EXPECT_EQ(results[0].score, 470 + 18 + 420 + 1010 + 124);
  // 满 weighs only 100: min(nearest(250 x 3), 200) is taken off.
  EXPECT_EQ(results[1].score, 470 + 18 + 420 - 200 + 124);
}

TEST_F(MainLookupTest, UserAbbreviationsComeFromTheLikeScan) {
  const std::int64_t now = current_unix_seconds();
  // The user rows hold full pinyin and no abbreviation, so a match has to be found by comparing
  // initials. The letter z also stands for zh, which lets zheng gao answer zg, while zhang san
  // fails on its second syllable.
  open(TkxFixtureBase{{{u"zhongguo", u"中国", 900, {u"zg"}}, {u"zigu", u"自古", 300, {u"zg"}}}},
       {user_words({{u"zhenggao", u"征稿", 50, now},      // z-g: listed
                    {u"zhenggang", u"整钢", 40, now},     // z-g too
                    {u"zhangsan", u"张三", 70, now}})});  // z-s: not listed
  const TkxCandidateList results = lookup(u"zg");
  const Strings found = texts(results);
  EXPECT_NE(std::find(found.begin(), found.end(), u"征稿"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), u"整钢"), found.end());
  EXPECT_EQ(std::find(found.begin(), found.end(), u"张三"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), u"中国"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), u"自古"), found.end());
  const TkxCandidate* user = find_text(results, u"征稿");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->source, cs_user);
  // The user word keeps its stored weight as its score, with none of the additions that a
  // two-letter abbreviation brings to base words.
  EXPECT_EQ(user->score, 50);
}

TEST_F(MainLookupTest, MixedQueryTakesOnlyWordsMatchingEveryToken) {
  open(TkxFixtureBase{{{u"zhongguo", u"中国", 900, {u"zg"}},
                       {u"zhonggong", u"中共", 700},  // no abbreviation row: found by the pattern
                       {u"zigu", u"自古", 950, {u"zg"}},
                       {u"zhonggao", u"中高", 500, {u"zg"}}}});
  const TkxCandidateList results = lookup(u"zhongg");
  // The query splits into the full syllable zhong and the initial g. 自古 is the heaviest row and
  // shares the abbreviation zg, but zi does not fit zhong, so it must not appear.
  EXPECT_EQ(texts(results), (Strings{u"中国", u"中共", u"中高"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].score, 900);
  EXPECT_EQ(results[1].score, 700);
}

TEST_F(MainLookupTest, MixedQueryWithLeadingInitialsAddsCharactersOfTheFirstInitial) {
  open(TkxFixtureBase{{{u"beijingdaxue", u"北京大学", 900, {u"bjdx"}},
                       {u"beijingdaxing", u"北京大兴", 950, {u"bjdx"}},
                       {u"bei", u"北", 800},
                       {u"ba", u"八", 700},
                       {u"da", u"大", 990}}});
  const TkxCandidateList results = lookup(u"bjdaxue");
  // The tokens are b, j, da and xue. 北京大兴 shares the abbreviation bjdx and weighs more, yet xing
  // does not fit xue. 北 and 八 are added because they begin with b; 大 begins with d and stays out
  // despite its weight of 990.
  EXPECT_EQ(texts(results), (Strings{u"北京大学", u"北", u"八"}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1].score, 680);  // 800 - 120
}

TEST_F(MainLookupTest, BaseScanRowsAreKeptUntilTheBaseCloses) {
  open(TkxFixtureBase{{{u"beijingdaxue", u"北京大学", 900, {u"bjdx"}},
                       {u"beijingdaxing", u"北京大兴", 950, {u"bjdx"}},
                       {u"bei", u"北", 800},
                       {u"ba", u"八", 700},
                       {u"da", u"大", 990}}});
  const Strings first = texts(lookup(u"bjdaxue"));
  ASSERT_EQ(first, (Strings{u"北京大学", u"北", u"八"}));
  EXPECT_GT(store->store().m_main_lookup.m_base_scan_cache.size(), 0u);
  // A base row planted behind the store's back: the base is read-only while
  // open, so the kept scans answer as before, also once a user-data change
  // has emptied the result cache.
  ASSERT_TRUE(fx.exec_under(*store,
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('bu', '不', 999), "
                            u"('beijingdaxuexiao', '北京大学校', 990);"));
  // Emptying the result cache forces the next lookup to gather its candidates again. Without this
  // step the finished list would answer and the test would say nothing about the kept scans.
  clear_user_derived_caches(store->store());
  EXPECT_EQ(store->store().m_main_lookup.m_lookup_result_cache.size(), 0u);
  EXPECT_GT(store->store().m_main_lookup.m_base_scan_cache.size(), 0u);
  EXPECT_EQ(texts(lookup(u"bjdaxue")), first);
  // Closing empties them: the reopened store reads the base anew.
  store->close();
  EXPECT_EQ(store->store().m_main_lookup.m_base_scan_cache.size(), 0u);
  ASSERT_TRUE(store->open());
  const Strings after = texts(lookup(u"bjdaxue"));
  EXPECT_NE(after, first);
  EXPECT_NE(std::find(after.begin(), after.end(), u"不"), after.end());
}

TEST_F(MainLookupTest, LetterScansKeepTheirRowsWhenTheLargerScansAreDropped) {
  open(TkxFixtureBase{{{u"ba", u"八", 700}, {u"bei", u"北", 800}, {u"beijing", u"北京", 900}}});
  const Strings first = texts(lookup(u"b"));
  ASSERT_EQ(first, (Strings{u"北", u"八"}));
  // The query b leaves one pattern in the cache for letter scans, which is kept apart from the
  // larger scans cleared below.
  EXPECT_EQ(store->store().m_main_lookup.m_letter_scan_cache.size(), 1u);
  // A character planted behind the store's back would lead the letter's
  // scan if it were stepped again; the larger scans' cache letting go of
  // everything does not make it.
  ASSERT_TRUE(fx.exec_under(*store, u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('bu', '不', 999);"));
  clear_user_derived_caches(store->store());
  // Clearing this cache by hand has the effect of the larger scans being pushed out. The letter
  // scan must still answer from its own rows, so 不 stays unseen although it would lead with 999.
  store->store().m_main_lookup.m_base_scan_cache.clear();
  EXPECT_EQ(texts(lookup(u"b")), first);
  store->close();
  EXPECT_EQ(store->store().m_main_lookup.m_letter_scan_cache.size(), 0u);
  ASSERT_TRUE(store->open());
  EXPECT_EQ(texts(lookup(u"b")), (Strings{u"不", u"北", u"八"}));
}

TEST_F(MainLookupTest, LongAbbreviationStartsAfreshBeforeItsScans) {
  // A base row stored under the literal letters would otherwise lead the
  // list of a seven-letter abbreviation.
  open(
      TkxFixtureBase{{{u"zhrmghg", u"错字", 990}, {u"zhonghuarenmingongheguo", u"中华人民共和国", 900, {u"zhrmghg"}}}});
  // The row stored under the literal letters weighs 990 against 900, so its absence shows that it
  // was discarded and not merely ranked lower.
  const TkxCandidateList results = lookup(u"zhrmghg");
  EXPECT_EQ(texts(results), (Strings{u"中华人民共和国"}));
}

TEST_F(MainLookupTest, QueryWithApostropheIsTheExactLookup) {
  open(TkxFixtureBase{{{u"xi'an", u"西安", 700}, {u"xian", u"先", 800}, {u"xian", u"现", 600}}});
  TkxCandidateList expected;
  // The exact lookup, called directly, gives the reference answer. The query below is typed with a
  // capital X, so the comparison also covers the folding to lower case.
  ASSERT_TRUE(lookup_exact_full_pinyin_internal(store->store(), u"xi'an", expected, true));
  const TkxCandidateList results = lookup(u"Xi'an");
  EXPECT_EQ(texts(results), texts(expected));
  EXPECT_EQ(texts(results), (Strings{u"西安"}));
  // The apostrophe path leaves nothing behind in the main result cache, so a repeated query goes
  // through the exact lookup again.
  EXPECT_TRUE(store->store().m_main_lookup.m_lookup_result_cache.empty());
}

TEST_F(MainLookupTest, ErhuaQueryIsAnsweredAsItsApostropheFormWithoutCaching) {
  open(TkxFixtureBase{{{u"hua'er", u"花儿", 500}, {u"hua", u"花", 900}}});
  const TkxCandidateList results = lookup(u"huar");
  // The query is read as hua'er. 花 is stored under hua and weighs more, but it covers just part of
  // the typed text and is not listed.
  EXPECT_EQ(texts(results), (Strings{u"花儿"}));
  EXPECT_FALSE(store->store().m_main_lookup.m_lookup_result_cache.contains(u"huar"));
}

TEST_F(MainLookupTest, AdjacentSwapRepairsALongQueryIntoFullPinyin) {
  open(TkxFixtureBase{{{u"zhongguo", u"中国", 900, {u"zg"}}}});
  store->set_debug_mode(true);
  // Exchanging the neighbouring u and g turns zhongugo into zhongguo. The full=1 in the hint below
  // confirms that the repaired spelling was the one analysed.
  const TkxCandidateList results = lookup(u"zhongugo");
  EXPECT_EQ(texts(results), (Strings{u"中国"}));
  EXPECT_TRUE(starts_with(store->get_last_lookup_debug_hint(), u"dict=[full=1 mixed=0 "))
      << u8(store->get_last_lookup_debug_hint());
  // Cached under what was typed.
  EXPECT_TRUE(store->store().m_main_lookup.m_lookup_result_cache.contains(u"zhongugo"));
}

TEST_F(MainLookupTest, SingleSyllableKeepsOutSplitSpellingsAndDualAbbreviationsStayBelow) {
  const std::int64_t now = current_unix_seconds();
  open(TkxFixtureBase{{{u"nan", u"男", 900},
                       {u"nan", u"南", 850},
                       {u"nan", u"难", 800},
                       {u"ni'ai'ni", u"你爱你", 1000, {u"nan"}},
                       {u"xian", u"先", 800},
                       {u"xi'an", u"西安", 900, {u"xa"}}}},
       {user_stats({{u"xian", u"西安", 3, now - 60}})});
  const TkxCandidateList nan = lookup(u"nan");
  EXPECT_EQ(texts(nan), (Strings{u"男", u"南", u"难", u"你爱你"}));
  ASSERT_EQ(nan.size(), 4u);
  // 1000 - 30 - 20, capped one below the lowest exact candidate.
  EXPECT_EQ(nan[3].score, 799);
  // 西安 weighs more than 先 and has even been learned under xian, but its stored pinyin is xi'an. A
  // query that reads as one syllable must not let the two-syllable spelling in through the learned
  // records.
  EXPECT_EQ(texts(lookup(u"xian")), (Strings{u"先"}));
}

TEST_F(MainLookupTest, OneLetterInterjectionsRiseAndOtherReadingsStayBelow) {
  open(TkxFixtureBase{{{u"e", u"呃", 100}, {u"e", u"饿", 90}, {u"ei", u"欸", 700}, {u"en", u"恩", 60}}});
  const TkxCandidateList results = lookup(u"e");
  EXPECT_EQ(texts(results), (Strings{u"呃", u"饿", u"欸", u"恩"}));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].score, 100 + 240);
  EXPECT_EQ(results[1].score, 90 + 80);
  // 欸 enters at the letter floor 82 (90 - 8), gains 160 and is capped one
  // below the lowest character of e itself.
  EXPECT_EQ(results[2].score, 169);
  // 恩 is read en, not e, and loses 240. The result is -180, so a negative score does not remove a
  // candidate from the list.
  EXPECT_EQ(results[3].score, 60 - 240);
}

TEST_F(MainLookupTest, OneLetterThatIsNoSyllableListsCharactersByLetter) {
  open(TkxFixtureBase{{{u"ba", u"八", 700}, {u"bei", u"北", 800}, {u"beijing", u"北京", 900}}});
  const TkxCandidateList results = lookup(u"b");
  // 北京 has the highest weight but two characters, and a lone initial lists single characters only.
  EXPECT_EQ(texts(results), (Strings{u"北", u"八"}));
  ASSERT_EQ(results.size(), 2u);
  // The stored weight of 800 less 120, the same deduction that a character gets when it is added
  // for the leading initial of a mixed query.
  EXPECT_EQ(results[0].score, 680);
}

// A base file from an older build lacks the index of its single characters
// (idx_dict_base_single_char_pinyin); the letter scans read the same
// characters from it in the same order: weight, then text, then row.
TEST_F(MainLookupTest, LetterScansListTheSameCharactersWithoutTheSingleCharacterIndex) {
  // Equal weights are deliberate here: five rows of b weigh 700, so the tie-break by text and then
  // by row has to decide. 八 and 须 each occur under two pinyin to check that a repeated text is
  // listed once, and the words of two characters must be passed over.
  open(TkxFixtureBase{{{u"bei", u"北", 800},
                       {u"beijing", u"北京", 900},
                       {u"ba", u"八", 700},
                       {u"bo", u"波", 700},
                       {u"ba", u"吧", 700},
                       {u"bu", u"不", 700},
                       {u"bu'zhi", u"布置", 950},
                       {u"bai", u"八", 700},
                       {u"xi", u"西", 600},
                       {u"xian", u"先", 650},
                       {u"xi'an", u"西安", 990},
                       {u"xu", u"须", 600},
                       {u"xing", u"须", 600}}});
  const std::u16string queries[] = {u"b", u"x"};
  // Pairs each text with its score in list order, so the later comparison catches a changed score
  // as well as a changed order.
  auto scored = [&](const std::u16string& query) {
    std::vector<std::pair<std::u16string, std::int64_t>> out;
    for (const TkxCandidate& c : lookup(query)) out.emplace_back(c.text, c.score);
    return out;
  };
  std::vector<std::vector<std::pair<std::u16string, std::int64_t>>> indexed;
  for (const std::u16string& q : queries) indexed.push_back(scored(q));
  // For b these are 北, 八, 波, 吧 and 不; for x they are 西, 先 and 须. Fixing the counts first keeps two
  // equally wrong lists from passing as equal.
  ASSERT_EQ(indexed[0].size(), 5u);
  ASSERT_EQ(indexed[1].size(), 3u);

  ASSERT_TRUE(fx.exec_under(*store, u"DROP INDEX idx_dict_base_single_char_pinyin;"));
  // The close drops the kept scans. Without it the rows gathered through the index would answer
  // again and the comparison would prove nothing.
  store->close();
  ASSERT_TRUE(store->open());
  for (std::size_t i = 0; i < std::size(queries); ++i) EXPECT_EQ(scored(queries[i]), indexed[i]) << u8(queries[i]);
}

TEST_F(MainLookupTest, DebugHintOnlyInDebugMode) {
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}}});
  // Runs with debug mode off and finds nothing. The empty result is still cached, which the later
  // query for zhongguo relies on when it expects a cache hit with n=0.
  lookup(u"zhongguo");
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"");

  store->set_debug_mode(true);
  lookup(u"zhonghuarenmin");
  // The four-syllable query reports long_jp_off=1, while the single syllable zhong further down
  // reports 0. The last field, n, is the number of candidates.
  EXPECT_EQ(store->get_last_lookup_debug_hint(),
            u"dict=[full=1 mixed=0 user_nf=0 exact=1 typo=0 dual_jp=0 long_jp_off=1 learn=0 text=0 sc_bad=0 noise=0 "
            u"dup=0 inj=0 n=1]");
  lookup(u"zhonghuarenmin");
  // A cache hit skips the gathering, so its hint is the short form without the counters.
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"dict=[lookup_cache=1 n=1]");
  lookup(u"zhongguo");  // cached while debug mode was off
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"dict=[lookup_cache=1 n=0]");
  lookup(u"zhong");
  EXPECT_EQ(store->get_last_lookup_debug_hint(),
            u"dict=[full=1 mixed=0 user_nf=0 exact=0 typo=0 dual_jp=0 long_jp_off=0 learn=0 text=0 sc_bad=0 noise=0 "
            u"dup=0 inj=0 n=0]");

  store->set_debug_mode(false);
  // Switching debug mode off clears the last hint at once, and the cached lookup that follows must
  // not write a new one.
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"");
  lookup(u"zhonghuarenmin");
  EXPECT_EQ(store->get_last_lookup_debug_hint(), u"");
}

TEST_F(MainLookupTest, LatestLearnedChoiceGainsThreeThousand) {
  const std::int64_t now = current_unix_seconds();
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}, {u"zhonghuarenmin", u"忠华人民", 200}}},
       {user_stats({{u"zhonghuarenmin", u"中华人民", 3, now - 60}, {u"zhonghuarenmin", u"忠华人民", 3, now - 120}}),
        {u"dict_user_query_latest",
         {u"query_pinyin", u"text", u"last_used"},
         {{u"zhonghuarenmin", u"中华人民", now - 60}}}});
  // These checks set the stage: both words pass the choice threshold of 200. The unchanged score
  // of 忠华人民 at the end is therefore caused by its light weight and not by a missing choice bonus.
  ASSERT_GE(store->get_query_choice_bonus(u"zhonghuarenmin", u"中华人民"), 200);
  ASSERT_EQ(store->get_query_latest_choice_text(u"zhonghuarenmin"), u"中华人民");
  ASSERT_GE(store->get_query_choice_bonus(u"zhonghuarenmin", u"忠华人民"), 200);
  const std::int32_t learned = user_entry_recency_score(3, now - 60, current_unix_seconds());
  const TkxCandidateList results = lookup(u"zhonghuarenmin");
  ASSERT_EQ(texts(results), (Strings{u"中华人民", u"忠华人民"}));
  EXPECT_EQ(results[0].score, 500 + learned + 1200 + 1800);
  // A light base word earns no learned lift at all.
  EXPECT_EQ(results[1].score, 200);
}

TEST_F(MainLookupTest, PenalisedUserWordIsDroppedAndABaseWordLowered) {
  const std::int64_t now = current_unix_seconds();
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 900}, {u"zhonghuarenmin", u"种花人民", 300}}},
       {user_words({{u"zhonghuarenmin", u"钟华人民", 950, now}}),
        {u"dict_user_penalty",
         {u"pinyin", u"text", u"penalty", u"last_used"},
         {{u"zhonghuarenmin", u"中华人民", 120, now}, {u"zhonghuarenmin", u"钟华人民", 24, now}}}});
  // The penalty in force is read from the store instead of being assumed equal to the stored 120,
  // since the score depends on what the store reports.
  const std::int32_t penalty = store->get_candidate_penalty(u"zhonghuarenmin", u"中华人民");
  ASSERT_GT(penalty, 0);
  ASSERT_GT(store->get_candidate_penalty(u"zhonghuarenmin", u"钟华人民"), 0);
  const TkxCandidateList results = lookup(u"zhonghuarenmin");
  // 钟华人民 would lead with its weight of 950, but a user word with a penalty is left out altogether.
  // The base word is kept and merely lowered.
  EXPECT_EQ(texts(results), (Strings{u"中华人民", u"种花人民"}));
  // Four times the penalty is taken off, at most 480, a limit reached at a penalty of 120. Even
  // then 900 - 480 = 420 stays above the 300 of 种花人民, so the order holds.
  EXPECT_EQ(find_text(results, u"中华人民")->score, 900 - std::min(4 * penalty, 480));
}

TEST_F(MainLookupTest, ResultsAreCachedEmptyOnesToo) {
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}}});
  EXPECT_TRUE(lookup(u"zhonghuarenmin").size() == 1);
  EXPECT_TRUE(lookup(u"renminzhonghua").empty());
  // Rows planted behind the store's back stay unseen for cached queries.
  ASSERT_TRUE(fx.exec_under(*store,
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('zhonghuarenmin', '中华仁民', 900), "
                            u"('renminzhonghua', '人民中华', 900);"));
  // A fresh scan would also list 中华仁民, ahead with 900 against 500.
  EXPECT_EQ(texts(lookup(u"zhonghuarenmin")), (Strings{u"中华人民"}));
  TkxCandidateList results;
  // A kept empty list still has to be reported as not found, in the same way as the first time.
  EXPECT_FALSE(store->lookup(u"renminzhonghua", results));
  EXPECT_TRUE(results.empty());
}

TEST_F(MainLookupTest, ResultCacheDropsItsLeastRecentlyUsedQueryAtTheBound) {
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}}});
  TkxSqliteStore& s = store->store();
  TkxLruCache<TkxCandidateList>& cache = s.m_main_lookup.m_lookup_result_cache;
  // Fills the cache directly with the keys q0 to q8191, exactly up to the entry limit. q0 is then
  // the least recently used, and the list stored by the next lookup has to push it out.
  for (std::size_t i = 0; i < k_lookup_result_cache_limit; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    const std::u16string key = u"q" + int_to_text(static_cast<std::int64_t>(i));
    KX_GCC12_BOGUS_RESTRICT_END
    cache.put(key, {});
  }
  lookup(u"zhonghuarenmin");
  EXPECT_EQ(cache.size(), k_lookup_result_cache_limit);
  EXPECT_FALSE(cache.contains(u"q0"));
  EXPECT_TRUE(cache.contains(u"q1"));
  TkxCandidateList cached;
  ASSERT_TRUE(cache.get(u"zhonghuarenmin", cached));
  EXPECT_EQ(cached.size(), 1u);
}

TEST_F(MainLookupTest, ResultCacheStaysWithinItsByteBound) {
  open(TkxFixtureBase{{{u"zhonghuarenmin", u"中华人民", 500}}});
  TkxSqliteStore& s = store->store();
  TkxLruCache<TkxCandidateList>& cache = s.m_main_lookup.m_lookup_result_cache;
  // Lists of 400 candidates reach the byte bound long before the entry bound.
  TkxCandidateList big(400);
  for (TkxCandidate& c : big) c.text = u"一个不算短的候选词";
  std::size_t stored = 0;
  // Stops while there is still too little room for two more big lists, so nothing is pushed out
  // during the filling and q0 is still present. Three further lists then have to cross the byte
  // bound, whatever the exact size of one entry.
  for (;
       stored < k_lookup_result_cache_limit && cache.bytes() + 2 * cache_value_bytes(big) < k_lookup_result_cache_bytes;
       ++stored) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    const std::u16string key = u"q" + int_to_text(static_cast<std::int64_t>(stored));
    KX_GCC12_BOGUS_RESTRICT_END
    cache.put(key, big);
  }
  // Shows that the byte bound ended the loop and not the entry limit, so the removals below can be
  // put down to bytes.
  ASSERT_LT(stored, k_lookup_result_cache_limit);
  ASSERT_TRUE(cache.contains(u"q0"));
  cache.put(u"extra1", big);
  cache.put(u"extra2", big);
  cache.put(u"extra3", big);
  lookup(u"zhonghuarenmin");
  EXPECT_LE(cache.bytes(), k_lookup_result_cache_bytes);
  EXPECT_FALSE(cache.contains(u"q0"));
  EXPECT_TRUE(cache.contains(u"extra3"));
  EXPECT_TRUE(cache.contains(u"zhonghuarenmin"));
}

TEST_F(MainLookupTest, NothingToAnswerFrom) {
  open(TkxFixtureBase{{{u"zhongguo", u"中国", 900}}});
  // The list starts with one candidate in it, so finding it empty afterwards proves that a failed
  // lookup clears what the caller passed in.
  TkxCandidateList results = {TkxCandidate{}};
  EXPECT_FALSE(store->lookup(u"", results));
  EXPECT_TRUE(results.empty());

  // This path was never written, and open is not called either. The lookup has to return false and
  // an empty list for a store with no base to read.
  TkxSqliteDictionary missing(fx.path(u"absent.db"), u"", false);
  missing.set_create_missing_base(false);
  results = {TkxCandidate{}};
  EXPECT_FALSE(missing.lookup(u"zhongguo", results));
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace kx
