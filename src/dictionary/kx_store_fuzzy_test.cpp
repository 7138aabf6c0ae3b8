/*
 * Checks the fuzzy pinyin lookup end to end against a small fixture database: a typed query is
 * rewritten by the enabled rules, the rewrites are looked up, and the hits come back with a cost,
 * a rule set and a score lowered by 480 per rule. The fixture class opens the store and enables
 * two rules, and tests needing other rules replace the configuration before querying. Expected
 * scores are derived from the exact lookup of the same word, so they stay tied to the engine's own
 * scoring. Later tests cover the bonus for recorded choices, kept in a user table, and the result
 * cache, which they inspect directly inside the store. The last test runs without a user database.
 */
#include "dictionary/kx_store_fuzzy.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/testing/kx_fixture_tables.h"
#include "dictionary/testing/kx_store_test.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {
namespace {

using testing::find_text;

// Builds the rule set by including each listed rule in turn; the tests use it both to configure
// the dictionary and to compare with the rules reported on a candidate.
TkxFuzzyPinyinRules rules_of(std::initializer_list<TkxFuzzyPinyinRule> list) {
  TkxFuzzyPinyinRules rules;
  for (TkxFuzzyPinyinRule r : list) rules.include(r);
  return rules;
}

// Rows are pinyin, text and weight, with a comment as the last field of the 中國 row. 张 stands under
// zhan, zang and zhang with different weights, so a test can tell which rewrite supplied it. The
// zhang rows number six and CandidatesPerRewriteAreBounded asserts that count, so a row added
// there changes its result.
TkxFixtureBase fuzzy_base() {
  return {{{u"zhong", u"中", 800},
           {u"guo", u"国", 800},
           {u"zhongguo", u"中国", 900},
           {u"zhongguo", u"终过", 400},    // its characters have no reading of their own here
           {u"zhongguo", u"中国人", 700},  // three characters for two syllables
           {u"zhongguo", u"中國", 600, {}, u"trad"},
           {u"zhongguo", u"中g", 650},
           {u"xi'an", u"西安", 700},
           {u"xian", u"先", 600},
           {u"zhan", u"张", 100},
           {u"zang", u"张", 300},
           {u"zhang", u"张", 900},
           {u"zhang", u"章", 500},
           {u"zhang", u"掌", 450},
           {u"zhang", u"丈", 400},
           {u"zhang", u"账", 350},
           {u"zhang", u"障", 300}}};
}

class StoreFuzzy : public testing::TkxStoreTest {
 protected:
  // The store has to be open before a test body runs. A test that sets its own rules replaces this
  // pair entirely instead of adding to it.
  void SetUp() override {
    open_store(fuzzy_base());
    dict.set_fuzzy_pinyin_config(true, rules_of({fpr_z_zh, fpr_an_ang}));
  }

  // Runs the bounded lookup with fixed bounds of 4, 16 and 4, and checks on each call that the
  // returned flag agrees with the list being non-empty. A per_variant of 0 lifts the limit on
  // candidates taken from one rewrite.
  TkxCandidateList fuzzy(const std::u16string& query, std::int32_t per_variant = 0) {
    TkxCandidateList results;
    const bool found = dict.lookup_fuzzy_full_pinyin_bounded(query, results, 4, 16, 4, per_variant);
    EXPECT_EQ(found, !results.empty()) << u8(query);
    return results;
  }

  // The score the exact lookup gives a text under a pinyin.
  std::int32_t exact_score(const std::u16string& pinyin, const std::u16string& text) {
    // The score is read from the engine, not written down as a number, so the tests pin the fuzzy
    // penalty and not the exact scoring. A missing text records a failure and yields 0, which lets
    // the calling test run on.
    TkxCandidateList hits;
    dict.lookup_isolated_exact_component(pinyin, hits);
    for (const TkxCandidate& c : hits)
      if (c.text == text) return c.score;
    ADD_FAILURE() << "no exact hit " << u8(text);
    return 0;
  }
};

TEST_F(StoreFuzzy, RewriteFindsTheWordAtItsCost) {
  const TkxCandidateList results = fuzzy(u"zongguo");
  const TkxCandidate* word = find_text(results, u"中国");
  ASSERT_NE(word, nullptr);
  // zongguo becomes zhongguo by the single rule z/zh, so one penalty of 480 is taken off the exact
  // score.
  EXPECT_EQ(word->score, exact_score(u"zhongguo", u"中国") - 480);
  EXPECT_EQ(word->fuzzy_cost, 1);
  EXPECT_EQ(word->fuzzy_rules, rules_of({fpr_z_zh}));
  EXPECT_EQ(word->source, cs_rule);
  EXPECT_TRUE(word->comment.empty());
  // The plain lookup is the bounded one with the engine's default bounds.
  TkxCandidateList plain;
  ASSERT_TRUE(dict.lookup_fuzzy_full_pinyin(u"zongguo", plain));
  ASSERT_EQ(plain.size(), results.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(plain[i].text, results[i].text);
}

TEST_F(StoreFuzzy, OnlyWholeWordsWithOneHanCharacterPerSyllablePass) {
  // The exact lookup of the rewrite offers them all.
  TkxCandidateList exact;
  // These presence checks give the absences below their meaning: the fuzzy path must have dropped
  // words that the exact lookup does return.
  ASSERT_TRUE(dict.lookup_isolated_exact_component(u"zhongguo", exact));
  for (const char16_t* text : {u"中国人", u"中國", u"中g", u"终过"})
    ASSERT_NE(find_text(exact, text), nullptr) << u8(text);
  const TkxCandidateList results = fuzzy(u"zongguo");
  EXPECT_EQ(find_text(results, u"中国人"), nullptr);
  EXPECT_EQ(find_text(results, u"中國"), nullptr);  // has a comment
  EXPECT_EQ(find_text(results, u"中g"), nullptr);
  // Without typed apostrophes the reading of each character is not checked.
  EXPECT_NE(find_text(results, u"终过"), nullptr);
  // zongguo has two syllables, so a survivor must hold exactly two Han characters. That removes
  // 中国人 with three and 中g with one.
  for (const TkxCandidate& c : results) EXPECT_EQ(count_han_characters(c.text), 2) << u8(c.text);
}

TEST_F(StoreFuzzy, TypedApostropheKeepsTheSyllableCut) {
  // Both rules are needed: an/ang turns the second syllable of xi'ang into an, while ian/iang
  // turns the single syllable xiang into xian.
  dict.set_fuzzy_pinyin_config(true, rules_of({fpr_an_ang, fpr_ian_iang}));
  // xi'ang rewrites to xi'an, two syllables: the word stored as xi'an.
  const TkxCandidateList cut = fuzzy(u"xi'ang");
  const TkxCandidate* word = find_text(cut, u"西安");
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->fuzzy_cost, 1);
  EXPECT_EQ(find_text(cut, u"先"), nullptr);
  // xiang rewrites to xian (ian/iang), one syllable: one character, never the word.
  const TkxCandidateList joined = fuzzy(u"xiang");
  EXPECT_NE(find_text(joined, u"先"), nullptr);
  EXPECT_EQ(find_text(joined, u"西安"), nullptr);
}

TEST_F(StoreFuzzy, CheaperRewriteWinsThenTheHigherScore) {
  // 张 is reached through zhan and zang (one rule each) and zhang (two rules).
  const TkxCandidateList results = fuzzy(u"zan");
  // Several rewrites reach the same text, and the merged list must hold it once.
  int seen = 0;
  for (const TkxCandidate& c : results) seen += c.text == u"张" ? 1 : 0;
  EXPECT_EQ(seen, 1);
  const TkxCandidate* zhang = find_text(results, u"张");
  ASSERT_NE(zhang, nullptr);
  EXPECT_EQ(zhang->fuzzy_cost, 1);
  // zhan and zang both cost one rule, so the higher weight, 300 against 100, decides for zang. The
  // row weighted 900 under zhang does not compete, because it needs two rules.
  EXPECT_EQ(zhang->score, exact_score(u"zang", u"张") - 480);
  // zan to zang changes just the final, so z/zh must be absent here; its presence would mean the
  // zhan or zhang rewrite had won.
  EXPECT_EQ(zhang->fuzzy_rules, rules_of({fpr_an_ang}));
  // The cost-2 rewrite alone finds 章 at twice the cost.
  const TkxCandidate* other = find_text(results, u"章");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->fuzzy_cost, 2);
  // Two rules cost 2 * 480 = 960.
  EXPECT_EQ(other->score, exact_score(u"zhang", u"章") - 960);
}

TEST_F(StoreFuzzy, ResultsAreSortedByScoreThenCostThenText) {
  const TkxCandidateList results = fuzzy(u"zan");
  ASSERT_GE(results.size(), 2u);
  // Asking whether the later item sorts before the earlier one, and expecting false, allows ties
  // between neighbours.
  for (std::size_t i = 1; i < results.size(); ++i)
    EXPECT_FALSE(compare_fuzzy_candidates(results[i], results[i - 1])) << i;
  TkxCandidate a, b;
  a.score = b.score = 10;
  a.fuzzy_cost = 1;
  b.fuzzy_cost = 2;
  a.text = u"Zb";
  b.text = u"za";
  // With equal scores the lower cost goes first, although by text alone za would precede Zb.
  EXPECT_TRUE(compare_fuzzy_candidates(a, b));
  b.fuzzy_cost = 1;
  // By raw code units Z (0x5A) sorts before z (0x7A), which would put Zb first. This result holds
  // because letter case is ignored and a is then compared with b.
  EXPECT_TRUE(compare_fuzzy_candidates(b, a));  // ASCII case aside, za < zb
}

TEST_F(StoreFuzzy, CandidatesPerRewriteAreBounded) {
  // With an/ang off, zang can no longer reach zan or zhan, so the limit is measured on the one
  // rewrite zhang.
  dict.set_fuzzy_pinyin_config(true, rules_of({fpr_z_zh}));
  TkxCandidateList exact;
  ASSERT_TRUE(dict.lookup_isolated_exact_component(u"zhang", exact));
  ASSERT_EQ(exact.size(), 6u);
  const TkxCandidateList three = fuzzy(u"zang", 3);
  ASSERT_EQ(three.size(), 3u);
  // The three kept must be the first three of the exact lookup, that is, the cut takes the head of
  // its list. Their order within the fuzzy result is not checked here.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(find_text(three, exact[i].text), nullptr) << i;
  EXPECT_EQ(fuzzy(u"zang", 0).size(), 6u);
}

TEST_F(StoreFuzzy, CommittedChoicesEarnABonusUpToItsCap) {
  const std::int32_t plain = exact_score(u"zhongguo", u"中国") - 480;
  const struct {
    int commits;
    std::int32_t bonus;
  } cases[] = {{1, 160}, {2, 320}, {3, 480}, {4, 640}, {5, 640}, {7, 640}};
  int recorded = 0;
  for (const auto& c : cases) {
    // The count carries over between cases, so each case records just the difference. The last
    // case ends with seven commits in total.
    while (recorded < c.commits) {
      // The spaces around the text must not reach the table, since the query at the end finds the
      // row by the bare 中国.
      dict.record_fuzzy_choice(u"zongguo", u" 中国 ");
      ++recorded;
    }
    const TkxCandidateList results = fuzzy(u"zongguo");
    const TkxCandidate* word = find_text(results, u"中国");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->score, plain + c.bonus) << c.commits;
    // The mixed-case spelling must find the same row as zongguo. The bonus grows by 160 per commit
    // and stops at 4 * 160 = 640.
    EXPECT_EQ(get_fuzzy_choice_bonus(s(), u"ZongGuo", u"中国"), c.bonus);
  }
  // Another query's choices do not count.
  EXPECT_EQ(get_fuzzy_choice_bonus(s(), u"zong'guo", u"中国"), 0);
  // The stored count goes on to 7 after the bonus has stopped growing at 4.
  EXPECT_EQ(user_int(u"SELECT commit_count FROM dict_user_fuzzy_choice WHERE pinyin = 'zongguo' AND text = '中国'"), 7);
}

TEST_F(StoreFuzzy, RecordingIgnoresBlankInputAndStopsAtTheCountCap) {
  dict.record_fuzzy_choice(u"zongguo", u"   ");
  dict.record_fuzzy_choice(u"  ", u"中国");
  EXPECT_EQ(user_int(u"SELECT COUNT(1) FROM dict_user_fuzzy_choice"), 0);

  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user_fuzzy_choice(pinyin, text, commit_count, last_used) "
                      u"VALUES('zongguo', '中国', 999999, 1)"));
  // The first call raises 999999 to 1000000 and the second must leave it there.
  dict.record_fuzzy_choice(u"zongguo", u"中国");
  dict.record_fuzzy_choice(u"zongguo", u"中国");
  EXPECT_EQ(user_int(u"SELECT commit_count FROM dict_user_fuzzy_choice WHERE text = '中国'"), 1000000);
  // The row was seeded with last_used 1, so a larger value shows that recording refreshed the time
  // as well.
  EXPECT_GT(user_int(u"SELECT last_used FROM dict_user_fuzzy_choice WHERE text = '中国'"), 1);
  EXPECT_EQ(get_fuzzy_choice_bonus(s(), u"zongguo", u"中国"), 640);
}

TEST_F(StoreFuzzy, ZeroOrNegativeCountsEarnNothing) {
  ASSERT_TRUE(fx.exec(fx.user_path(),
                      u"INSERT INTO dict_user_fuzzy_choice(pinyin, text, commit_count, last_used) "
                      u"VALUES('zongguo', '中国', 0, 1), ('zongguo', '终过', -3, 1)"));
  EXPECT_EQ(get_fuzzy_choice_bonus(s(), u"zongguo", u"中国"), 0);
  EXPECT_EQ(get_fuzzy_choice_bonus(s(), u"zongguo", u"终过"), 0);
}

TEST_F(StoreFuzzy, OffOrUnboundedAsksNothingAndCachesNothing) {
  // The list starts with one candidate, so finding it empty later shows that refused lookups clear
  // their output.
  TkxCandidateList results{TkxCandidate{}};
  // Each call spoils one input while the rules are still valid: a zero or negative bound, then a
  // query consisting of just an apostrophe.
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin_bounded(u"zongguo", results, 0, 16, 4, 0));
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin_bounded(u"zongguo", results, 4, -1, 4, 0));
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin_bounded(u"zongguo", results, 4, 16, 0, 0));
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin_bounded(u"'", results, 4, 16, 4, 0));
  EXPECT_TRUE(results.empty());
  // Enabled with no rules and disabled with a rule must both refuse.
  dict.set_fuzzy_pinyin_config(true, TkxFuzzyPinyinRules{});
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin(u"zongguo", results));
  dict.set_fuzzy_pinyin_config(false, rules_of({fpr_z_zh}));
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin(u"zongguo", results));
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(s().m_fuzzy.m_fuzzy_lookup_result_cache.empty());
}

TEST_F(StoreFuzzy, QueryNoRuleTouchesIsCachedEmpty) {
  dict.set_fuzzy_pinyin_config(true, rules_of({fpr_l_n}));
  TkxCandidateList results;
  EXPECT_FALSE(dict.lookup_fuzzy_full_pinyin(u"zhongguo", results));
  EXPECT_TRUE(results.empty());
  // Unlike a refused lookup, a query that was processed without a hit leaves an entry, and the
  // entry holds an empty list.
  ASSERT_EQ(s().m_fuzzy.m_fuzzy_lookup_result_cache.size(), 1u);
  s().m_fuzzy.m_fuzzy_lookup_result_cache.for_each(
      [](const std::u16string&, const TkxCandidateList& cached) { EXPECT_TRUE(cached.empty()); });
}

TEST_F(StoreFuzzy, CacheKeepsTheNewest4096QueryAndBoundKeys) {
  // Each per-rewrite bound is a key of its own.
  const std::u16string oldest =
      u"zongguo\x01"
      u"4\x01"
      u"16\x01"
      u"4\x01"
      u"1";
  // Bounds 1 to 4096 give 4096 distinct keys and fill the cache exactly. One more, 4097, must push
  // out the key made with bound 1, the first one inserted.
  for (int per_variant = 1; per_variant <= 4096; ++per_variant) fuzzy(u"zongguo", per_variant);
  EXPECT_EQ(s().m_fuzzy.m_fuzzy_lookup_result_cache.size(), 4096u);
  EXPECT_TRUE(s().m_fuzzy.m_fuzzy_lookup_result_cache.contains(oldest));
  fuzzy(u"zongguo", 4097);
  EXPECT_EQ(s().m_fuzzy.m_fuzzy_lookup_result_cache.size(), 4096u);
  EXPECT_FALSE(s().m_fuzzy.m_fuzzy_lookup_result_cache.contains(oldest));
}

TEST_F(StoreFuzzy, ARecordedChoiceReachesACachedQueryAtOnce) {
  // The list is a temporary that is gone after this statement, so the score is read within it.
  // This lookup also fills the cache entry that the next one would reuse.
  const std::int32_t before = find_text(fuzzy(u"zongguo"), u"中国")->score;
  dict.record_fuzzy_choice(u"zongguo", u"中国");
  EXPECT_EQ(find_text(fuzzy(u"zongguo"), u"中国")->score, before + 160);
  // Changing the rules empties the results too; the same rules keep them.
  dict.set_fuzzy_pinyin_config(true, rules_of({fpr_z_zh, fpr_an_ang}));
  EXPECT_FALSE(s().m_fuzzy.m_fuzzy_lookup_result_cache.empty());
  // Dropping an/ang changes the set, and results computed with the old rules would no longer be
  // valid.
  dict.set_fuzzy_pinyin_config(true, rules_of({fpr_z_zh}));
  EXPECT_TRUE(s().m_fuzzy.m_fuzzy_lookup_result_cache.empty());
}

// An empty user path leaves nowhere to store choices: recording must pass quietly and the bonus
// stay 0, while the base lookup still works.
TEST(StoreFuzzyWithoutUser, LooksUpTheBaseAndRecordsNothing) {
  TkxFixtureDictionary fx;
  fx.write_base(fuzzy_base());
  TkxSqliteDictionary dict(fx.base_path(), u"", false);
  ASSERT_TRUE(dict.open());
  dict.set_fuzzy_pinyin_config(true, rules_of({fpr_z_zh}));
  dict.record_fuzzy_choice(u"zongguo", u"中国");
  TkxCandidateList results;
  ASSERT_TRUE(dict.lookup_fuzzy_full_pinyin(u"zongguo", results));
  EXPECT_EQ(results.front().text, u"中国");
  EXPECT_EQ(get_fuzzy_choice_bonus(dict.store(), u"zongguo", u"中国"), 0);
}

}  // namespace
}  // namespace kx
