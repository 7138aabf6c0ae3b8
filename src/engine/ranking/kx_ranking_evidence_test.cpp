/*
 * Checks the dictionary evidence helpers on a fixture: which entries of a key count, how weights
 * are chosen and compared, and which texts the character tests accept. The lookup cases fill the
 * provider's tables, set the query, and then call a helper with the engine's ranking services.
 * Answers stay cached in the engine between calls, so a table changed after a lookup is seen only
 * once a new lookup has been started. The rank-weight case switches the fuzzy settings in place
 * between calls, while the character-set case needs no fixture at all.
 */
#include "engine/ranking/kx_ranking_evidence.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// Fifteen partials take places 1 to 15, so 十六 sits in the sixteenth and last place that is looked
// at, and 十七 is one past it.
TEST(DisplayEvidence, ExactEntriesAreAskedOnceAndOnlyTheFirstSixteenCount) {
  TkxDisplayFixture f(false);
  TkxCandidateList entries;
  for (int i = 0; i < 15; ++i) entries.push_back(rule_candidate(u"甲", 100, u"x"));  // partials use up places
  entries.push_back(rule_candidate(u"十六", 100));
  entries.push_back(rule_candidate(u"十七", 100));
  f.p().m_exact[u"shiliu"] = entries;
  f.query(u"shiliu");
  EXPECT_TRUE(exact_lookup_has_text(TkxPassReach(f.e()).ranking_services(), u"shiliu", u" 十六 "));
  EXPECT_FALSE(exact_lookup_has_text(TkxPassReach(f.e()).ranking_services(), u"shiliu", u"十七"));
  EXPECT_FALSE(exact_lookup_has_text(TkxPassReach(f.e()).ranking_services(), u"shiliu", u"甲"));  // only as a partial
  // A miss is stored too and answered from the cache.
  EXPECT_FALSE(exact_lookup_has_text(TkxPassReach(f.e()).ranking_services(), u"wu", u"无"));
  EXPECT_FALSE(exact_lookup_has_text(TkxPassReach(f.e()).ranking_services(), u"wu", u"无"));
  // Three calls for shiliu and two for wu leave one provider query per key, in the order the keys
  // were first asked.
  EXPECT_EQ(f.p().m_exact_queries, (std::vector<std::u16string>{u"shiliu", u"wu"}));
}

// The key ni has both tables filled and must answer from the exact one alone, without mixing in 泥;
// nih is only in the plain table and gets its answer from there.
TEST(DisplayEvidence, PlainLookupStandsInWhenTheKeyHasNoExactEntries) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"ni"] = {rule_candidate(u"你", 900)};
  f.p().m_lookup[u"ni"] = {rule_candidate(u"泥", 100)};
  f.p().m_lookup[u"nih"] = {rule_candidate(u"你好", 500)};
  f.query(u"nih");
  TkxCandidateList out;
  ASSERT_TRUE(lookup_exact_or_plain_cached(TkxPassReach(f.e()).ranking_services(), u"ni", out));
  EXPECT_EQ(testing::candidate_texts(out), (std::vector<std::u16string>{u"你"}));
  ASSERT_TRUE(lookup_exact_or_plain_cached(TkxPassReach(f.e()).ranking_services(), u"nih", out));
  EXPECT_EQ(testing::candidate_texts(out), (std::vector<std::u16string>{u"你好"}));
  // The fallback list has its own key prefix, which keeps it apart from the exact entries cached
  // for the same key.
  EXPECT_EQ(f.e().lookup_caches.m_build_lookup_cache.count(u"#lookup#nih"), 1u);
  EXPECT_FALSE(lookup_exact_or_plain_cached(TkxPassReach(f.e()).ranking_services(), u"", out));
}

// One fixture is used throughout, so the later expectations depend on what the earlier calls
// cached and on the entry added halfway.
TEST(DisplayEvidence, EntryWeightsOfATextAndOfASpan) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", -5), weighted_rule(u"实验", -9)};
  f.p().m_exact[u"shi"] = {weighted_rule(u"是", 800, 900), rule_candidate(u"事", 950, u"x"), weighted_rule(u"时", 800)};
  TkxPageFrame& frame = f.query(u"shiyan");
  ASSERT_EQ(frame.syllable_count, 2);
  // Starts above both entry weights, so a result of -5 shows that the first match overwrites the
  // caller's value and that -9 then fails to beat it.
  std::int32_t w = 1;
  // The only match weighs -5: a weight for the text, but no span word.
  EXPECT_TRUE(best_exact_weight_for_text(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"实验", 2, w));
  EXPECT_EQ(w, -5);
  // The text has two characters, so asking for it with a count of three finds nothing.
  EXPECT_FALSE(best_exact_weight_for_text(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"实验", 3, w));
  std::u16string text;
  EXPECT_FALSE(best_exact_span_word(TkxPassReach(f.e()).ranking_services(), frame, 0, 2, text, w));
  // The first of equal weights wins; partials are no words.
  EXPECT_TRUE(best_exact_span_word(TkxPassReach(f.e()).ranking_services(), frame, 0, 1, text, w));
  EXPECT_EQ(text, u"是");
  // 是 has dictionary weight 800 and score 900; 800 comes back because the dictionary weight takes
  // precedence. The partial 事 would have won with 950 if partials counted.
  EXPECT_EQ(w, 800);
  // Two syllables starting at index 1 would run past the end of a two-syllable query.
  EXPECT_FALSE(best_exact_span_word(TkxPassReach(f.e()).ranking_services(), frame, 1, 2, text, w));
  f.p().m_exact[u"shiyan"].push_back(rule_candidate(u"试验", 300));
  // Drops the cached shiyan list; without this the next call would still be answered from the two
  // old entries and miss 试验.
  f.e().lookup_caches.on_new_lookup();
  EXPECT_TRUE(best_exact_span_word(TkxPassReach(f.e()).ranking_services(), frame, 0, 2, text, w));
  EXPECT_EQ(text, u"试验");
  // 试验 weighs 300 and the best 实验 weighs -5, a gap of 305: more than a margin of 304, but not more
  // than 305.
  EXPECT_TRUE(is_outweighed_exact_text(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"实验", 2, 304));
  EXPECT_FALSE(is_outweighed_exact_text(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"实验", 2, 305));
  // A text with no entry of its own has no weight to compare, so it is not outweighed even at
  // margin zero.
  EXPECT_FALSE(is_outweighed_exact_text(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"没有", 2, 0));
}

// The displayed row is the same in each case, a plain rule candidate scoring 1; only the
// dictionary side changes, so the verdict comes from the entries and not from the row.
TEST(DisplayEvidence, FullCandidatesAreBackedByBaseEntriesHeavyRuleEntriesOrUserEntries) {
  struct Case {
    const char* note;
    TkxCandidate entry;
    bool base, user;
    bool backed, backed_non_user;
  };
  const Case cases[] = {
      {"a base entry", rule_candidate(u"北京", 10), true, false, true, true},
      {"a rule entry weighing 160", weighted_rule(u"北京", 160), false, false, true, true},
      {"a rule entry weighing 159", weighted_rule(u"北京", 159), false, false, false, false},
      {"a user entry without weight", user_candidate(u"北京", 0), false, true, true, false},
      {"a user-source entry the user dictionary does not hold", user_candidate(u"北京", 0), false, false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps the cached beijing entries and the base and user tables
    // from leaking into the next.
    TkxDisplayFixture f(false);
    f.p().m_exact[u"beijing"] = {c.entry};
    if (c.base) f.base(u"beijing", {u"北京"});
    if (c.user) f.user(u"beijing", {u"北京"});
    TkxPageFrame& frame = f.query(u"beijing");
    const TkxCandidate row = rule_candidate(u"北京", 1);
    EXPECT_EQ(is_exact_backed_full_candidate(TkxPassReach(f.e()).ranking_services(), frame, u"beijing", row), c.backed)
        << c.note;
    EXPECT_EQ(is_exact_backed_non_user_full_candidate(TkxPassReach(f.e()).ranking_services(), frame, u"beijing", row),
              c.backed_non_user)
        << c.note;
    // The same text with an open comment is a partial and is refused whatever the dictionary
    // holds.
    EXPECT_FALSE(is_exact_backed_full_candidate(TkxPassReach(f.e()).ranking_services(), frame, u"beijing",
                                                rule_candidate(u"北京", 1, u"x")))
        << c.note;
  }
  TkxDisplayFixture f(false);
  f.p().m_exact[u"beijing"] = {rule_candidate(u"北京", 10)};
  TkxPageFrame& frame = f.query(u"beijing");
  // Here the row itself must carry a dictionary weight, and a weight of 1 is enough. The
  // unweighted row fails although its text is listed, and 背景 fails because it is not an entry.
  EXPECT_TRUE(is_exact_listed_full_candidate(TkxPassReach(f.e()).ranking_services(), frame, u"beijing",
                                             weighted_rule(u"北京", 1)));
  EXPECT_FALSE(is_exact_listed_full_candidate(TkxPassReach(f.e()).ranking_services(), frame, u"beijing",
                                              rule_candidate(u"北京", 1)));
  EXPECT_FALSE(is_exact_listed_full_candidate(TkxPassReach(f.e()).ranking_services(), frame, u"beijing",
                                              weighted_rule(u"背景", 1)));
}

// The score of 500 is first raised to the dictionary weight of 800, then the user bonus makes
// 1800.
TEST(DisplayEvidence, RankWeightAddsAThousandForUserWordsAndSkipsFuzzyWeights) {
  TkxDisplayFixture f(false);
  f.query(u"nihao");
  TkxCandidate user = testing::with_dict_weight(user_candidate(u"你好", 500), 800);
  EXPECT_EQ(candidate_rank_weight(TkxPassReach(f.e()).ranking_services(), user), 1800);
  user.fuzzy_cost = 1;
  EXPECT_EQ(candidate_rank_weight(TkxPassReach(f.e()).ranking_services(), user), 1800);  // fuzzy pinyin is off
  f.e().settings.m_config.fuzzy_pinyin_enabled = true;
  f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
  // With rules active and a fuzzy cost on the candidate, the dictionary weight is ignored: 500 +
  // 1000 = 1500. Clearing the cost brings back 1800.
  EXPECT_EQ(candidate_rank_weight(TkxPassReach(f.e()).ranking_services(), user), 1500);
  user.fuzzy_cost = 0;
  EXPECT_EQ(candidate_rank_weight(TkxPassReach(f.e()).ranking_services(), user), 1800);
  EXPECT_EQ(candidate_rank_weight(TkxPassReach(f.e()).ranking_services(), weighted_rule(u"你好", 300, 700)),
            700);  // the score is larger
  // The bonus saturates at the 32-bit maximum instead of wrapping to a negative weight.
  EXPECT_EQ(candidate_rank_weight(TkxPassReach(f.e()).ranking_services(), user_candidate(u"你好", INT32_MAX)),
            INT32_MAX);
}

TEST(DisplayEvidence, LatestChoiceComesFromTheProviderForTheKey) {
  TkxDisplayFixture f(false);
  f.p().m_latest_choice[u"shi"] = u"是";
  f.query(u"shi");
  EXPECT_TRUE(is_latest_query_choice_text(TkxPassReach(f.e()).ranking_services(), u"shi", u" 是 "));
  EXPECT_FALSE(is_latest_query_choice_text(TkxPassReach(f.e()).ranking_services(), u"shi", u"事"));
  // An empty key has no latest choice, even for a text that was chosen under another key.
  EXPECT_FALSE(is_latest_query_choice_text(TkxPassReach(f.e()).ranking_services(), u"", u"是"));
}

TEST(DisplayEvidence, CharacterSetsTakeOneCharacterOnly) {
  EXPECT_TRUE(is_grammar_single_char(u"的"));
  EXPECT_FALSE(is_grammar_single_char(u"的话"));
  EXPECT_FALSE(is_grammar_single_char(u"喵"));
  EXPECT_TRUE(is_phrase_initial_function_char(u"又"));
  // 又 is in the phrase-initial set but not in the grammar set, so the two tests are not
  // interchangeable.
  EXPECT_FALSE(is_grammar_single_char(u"又"));
  EXPECT_TRUE(is_personal_pronoun_char(u"您"));
  EXPECT_TRUE(is_pronoun_or_zui_char(u"最"));
  EXPECT_FALSE(is_pronoun_or_zui_char(u"他"));
  EXPECT_TRUE(is_phrase_initial_function_or_pronoun_char(u"我"));
  EXPECT_TRUE(is_numeral_text(u" 三百零一 "));
  EXPECT_FALSE(is_numeral_text(u"三个"));
  EXPECT_FALSE(is_numeral_text(u""));
  EXPECT_TRUE(is_reduplicated_text(u"看看"));
  // Each of these characters is a surrogate pair. Comparing UTF-16 units would find the two halves
  // unequal, so the test has to work on whole characters.
  EXPECT_TRUE(is_reduplicated_text(u"\U00020000\U00020000"));
  EXPECT_FALSE(is_reduplicated_text(u"看"));
  EXPECT_FALSE(is_reduplicated_text(u"看见"));
}

}  // namespace
}  // namespace kx
