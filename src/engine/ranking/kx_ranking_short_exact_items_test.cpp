/*
 * Checks how one candidate becomes one rank item: a test fills the ranking state and the fixture
 * by hand, builds a candidate and reads class, rank score and flags from the item appended last.
 * Two further tests call the helper functions directly, for the learned choice priority and for
 * the recognition of paths and characters. State and fixture live inside the run, so the table
 * tests create a new run per row and no bonus or item carries over to the next.
 */
#include "engine/ranking/kx_ranking_short_exact_items.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// One item built for the candidate against a state the test fills.
struct TItemRun {
  TkxDisplayFixture f{false};
  TkxShortExactRankState s;
  bool build(const TkxCandidate& c, const std::u16string& path = u"", std::int32_t index = 0) {
    // The size before the call tells an appended item from a candidate that takes no part, since
    // the builder itself returns nothing.
    const std::size_t before = s.rank_items.size();
    build_short_exact_rank_item(TkxPassReach(f.e()).ranking_services(), f.frame, s, c, path, index);
    return s.rank_items.size() > before;
  }
  // Needs an item in the list, so a build must have returned true before. The next build may
  // reallocate the list and leave the reference dangling, so a test reads it before building
  // again.
  const TkxShortExactRankItem& last() const { return s.rank_items.back(); }
};

TEST(DisplayShortExactItems, CollectedExactTextsRankByWeightAndUserEntriesFirst) {
  TItemRun run;
  run.f.query(u"shiyan");
  run.f.user(u"shiyan", {u"实验"});
  // Both words weigh 700, so the scores below differ only through the user entry and the choice
  // bonus.
  run.s.exact_weights = {{u"实验", 700}, {u"试验", 700}};
  run.s.user_exact_texts = {{u"实验", true}, {u"试验", false}};
  run.f.p().m_query_choice_bonus[testing::join_key({u"shiyan", u"试验"})] = 400;
  // The blanks around the text test the trimming: the weight is found under 实验 and the item
  // carries the trimmed text.
  ASSERT_TRUE(run.build(weighted_rule(u" 实验 ", 700), u"p", 3));
  const TkxShortExactRankItem& user = run.last();
  EXPECT_EQ(user.category, 0);
  // 700, no priority, a thousand for the user entry and one more.
  EXPECT_EQ(user.rank_score, 2700);
  EXPECT_TRUE(user.user_full_exact);
  EXPECT_EQ(user.candidate.source, cs_user);
  EXPECT_FALSE(user.candidate.has_dict_weight);
  EXPECT_EQ(user.candidate.text, u"实验");
  EXPECT_EQ(user.path, u"p");
  EXPECT_EQ(user.original_index, 3);
  ASSERT_TRUE(run.build(weighted_rule(u"试验", 700)));
  EXPECT_EQ(run.last().category, 1);
  EXPECT_EQ(run.last().rank_score, 1100);  // the strong query choice bonus of 400
  EXPECT_FALSE(run.last().user_full_exact);
}

TEST(DisplayShortExactItems, TheWordPickedLastForTheKeyRanksAsARecentChoice) {
  struct Case {
    const char* note;
    std::u16string key, text, latest, session_latest;
    std::int32_t bonus;
    bool repeated;
    bool recent;
  };
  // The store's latest choice does not count with a bonus of 0, and a session choice takes its
  // place, so the third and fifth rows fail although the store names the word.
  const Case cases[] = {
      {"picked once: the store's latest choice with a bonus", u"shidian", u"十点", u"十点", u"", 316, false, true},
      {"another word was picked last", u"shidian", u"十点", u"试点", u"", 316, false, false},
      {"the store no longer counts the pick", u"shidian", u"十点", u"十点", u"", 0, false, false},
      {"picked in this session before the store wrote it", u"shidian", u"十点", u"", u"十点", 0, false, true},
      {"this session picked another word since", u"shidian", u"十点", u"十点", u"试点", 316, false, false},
      {"picked twice close together", u"shidian", u"十点", u"", u"", 428, true, true},
      {"a single character needs two picks", u"shi", u"十", u"十", u"十", 254, false, false},
  };
  for (const Case& c : cases) {
    TItemRun run;
    run.f.query(c.key);
    run.s.exact_weights = {{c.text, 603}};
    run.s.user_exact_texts = {{c.text, false}};
    // An empty column stands for no entry at all, so the lookup misses instead of finding an empty
    // text.
    if (!c.latest.empty()) run.f.p().m_latest_choice[c.key] = c.latest;
    if (!c.session_latest.empty()) run.f.e().session.m_session_query_latest_text[c.key] = c.session_latest;
    run.f.p().m_query_choice_bonus[testing::join_key({c.key, c.text})] = c.bonus;
    // This mark alone makes the sixth row recent, as that row names no latest choice in store or
    // session.
    if (c.repeated) run.f.p().m_recent_repeated_choices.insert(testing::join_key({c.key, c.text}));
    ASSERT_TRUE(run.build(weighted_rule(c.text, 603))) << c.note;
    EXPECT_EQ(run.last().recent_choice, c.recent) << c.note;
  }
}

TEST(DisplayShortExactItems, AUserSourceTextTakesPartOnlyWhenCollected) {
  TItemRun run;
  run.f.query(u"shiyan");
  // Not collected, no user entry: no item.
  EXPECT_FALSE(run.build(user_candidate(u"湿眼", 900)));
  // Collected although no user entry of the query: it ranks in class 2.
  run.s.exact_weights = {{u"实验", 600}};
  run.s.user_exact_texts = {{u"实验", false}};
  // The 900 given to the candidate does not reach the rank score, which is the collected weight of
  // 600.
  ASSERT_TRUE(run.build(user_candidate(u"实验", 900)));
  EXPECT_EQ(run.last().category, 2);
  EXPECT_EQ(run.last().rank_score, 600);
  // A complete full-length text without any evidence takes no part either.
  EXPECT_FALSE(run.build(rule_candidate(u"十眼", 900)));
}

TEST(DisplayShortExactItems, PartialsNeedTheWholeKeyAndABackedHead) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate candidate;
    bool item;
    std::int32_t category;
  };
  // Text and comment together must cover the key: 我 with xihuan spans woxihuan, while 我 with xi
  // leaves huan open.
  const Case cases[] = {
      {"one character completing the key needs no backing", u"woxihuan", rule_candidate(u"我", 1, u"xihuan"), true, 5},
      {"a head the exact entries list", u"woxihuan", rule_candidate(u"我洗", 1, u"huan"), true, 3},
      {"a head nothing backs", u"woxihuan", rule_candidate(u"卧洗", 1, u"huan"), false, 0},
      {"characters and comment fall short", u"woxihuan", rule_candidate(u"我", 1, u"xi"), false, 0},
      {"a numeral and measure word before an incomplete syllable", u"lianggeh", rule_candidate(u"两个", 1, u"h"), false,
       0},
      {"the same before a complete syllable", u"lianggeren", rule_candidate(u"两个", 1, u"ren"), true, 3},
  };
  for (const Case& c : cases) {
    TItemRun run;
    // Only these two heads are backed, so 卧洗 fails for woxi although it has as many characters as
    // 我洗.
    run.f.p().m_exact[u"woxi"] = {rule_candidate(u"我洗", 10)};
    run.f.p().m_exact[u"liangge"] = {rule_candidate(u"两个", 10)};
    run.f.query(c.key);
    EXPECT_EQ(run.build(c.candidate), c.item) << c.note;
    if (c.item) {
      EXPECT_EQ(run.last().category, c.category) << c.note;
      EXPECT_EQ(run.last().prefix_units, count_text_units(c.candidate.text)) << c.note;
    }
  }
}

TEST(DisplayShortExactItems, APairTextIsDecisiveOnlyWellAboveTheBestChoice) {
  struct Case {
    const char* note;
    std::int32_t evidence, best_choice;
    bool lm_lead;
    bool decisive;
  };
  // The bounds are inclusive: 1095 - 1000 = 95 fails and 1096 - 1000 = 96 passes. The first row
  // has the model's lead, so only its evidence of 409 can refuse it. The second passes without the
  // lead, because there is no exact choice to beat.
  const Case cases[] = {
      {"409 is never decisive", 409, -1, true, false},
      {"410 with no exact choice", 410, -1, false, true},
      {"less than 96 above the best choice", 1095, 1000, true, false},
      {"96 above, with the character model's lead", 1096, 1000, true, true},
      {"96 above, without the lead", 1096, 1000, false, false},
  };
  for (const Case& c : cases) {
    TItemRun run;
    run.f.query(u"tade");
    run.f.e().short_query.m_short_two_single_pair_query = u"tade";
    run.f.e().short_query.m_short_two_single_pair_texts = {u"他的"};
    run.s.pair_path_evidence = {{u"他\u0003的", 0, c.evidence}};
    run.s.pair_path_evidence_loaded = true;
    run.s.best_choice_value = c.best_choice;
    run.s.best_choice_text = u"踏地";
    run.f.p().m_char_lm_ready = true;
    // 1400 just meets the lead bound and 0 misses it. The suffix score stays at 1000 in each row,
    // so the lead alone varies.
    run.f.p().m_char_lm_text = {{u"他的", c.lm_lead ? 1400 : 0}};
    run.f.p().m_char_lm_suffix = {{u"他的", 1000}};
    ASSERT_TRUE(run.build(rule_candidate(u"他的", 16000))) << c.note;
    EXPECT_EQ(run.last().decisive_transition_override, c.decisive) << c.note;
    EXPECT_EQ(run.last().category, c.decisive ? 1 : 2) << c.note;
    // A decisive pair ranks by its evidence; otherwise the candidate's own 16000 stays.
    EXPECT_EQ(run.last().rank_score, c.decisive ? c.evidence : 16000) << c.note;
    EXPECT_EQ(run.last().transition_evidence, c.evidence) << c.note;
  }
}

TEST(DisplayShortExactItems, LowWeightMedicalWordsAreFlaggedAfterLeftContext) {
  // The limit lies between these two weights: 520 is still flagged, 521 is not.
  for (std::int32_t weight : {520, 521}) {
    TItemRun run;
    run.f.query(u"aizheng");
    run.f.e().left_context.m_left_context = u"确诊";
    run.s.exact_weights = {{u"癌症", weight}};
    ASSERT_TRUE(run.build(weighted_rule(u"癌症", weight)));
    EXPECT_EQ(run.last().low_frequency_medical_exact, weight == 520) << weight;
  }
}

TEST(DisplayShortExactItems, ChoicePriorityStaysInsideThirtyTwoBits) {
  TkxDisplayFixture f(false);
  f.query(u"shiyan");
  EXPECT_EQ(short_exact_choice_priority(TkxPassReach(f.e()).ranking_services(), f.frame, u"实验"), 0);
  f.p().m_query_choice_bonus[testing::join_key({u"shiyan", u"实验"})] = 7;
  EXPECT_EQ(short_exact_choice_priority(TkxPassReach(f.e()).ranking_services(), f.frame, u"实验"), 50007000);
  f.e().session.m_session_query_latest_text[u"shiyan"] = u"实验";
  // The latest choice adds 200,000,000 to the 50,007,000 already there; the terms are summed and
  // do not replace each other.
  EXPECT_EQ(short_exact_choice_priority(TkxPassReach(f.e()).ranking_services(), f.frame, u"实验"), 250007000);
  // An unbounded learned bonus is held to the largest 32-bit value.
  f.p().m_query_choice_bonus[testing::join_key({u"shiyan", u"实验"})] = 2000000;
  // The session choice is still set, so the sum is 200,000,000 + 50,000,000 + 2,000,000,000 =
  // 2,250,000,000, above the 32-bit limit of 2,147,483,647.
  EXPECT_EQ(short_exact_choice_priority(TkxPassReach(f.e()).ranking_services(), f.frame, u"实验"), INT32_MAX);
  // Not full pinyin: no priority.
  f.query(u"shiy");
  EXPECT_EQ(short_exact_choice_priority(TkxPassReach(f.e()).ranking_services(), f.frame, u"实验"), 0);
}

TEST(DisplayShortExactItems, FunctionCharacterPairPaths) {
  // Blanks around the path do not count. The three refusals below differ by one property each: a
  // first segment that is not accepted as a function character, a third segment, and a first
  // segment of two characters.
  EXPECT_TRUE(is_function_char_pair_path(u" 我\u0003的 "));
  EXPECT_FALSE(is_function_char_pair_path(u"的\u0003我"));
  EXPECT_FALSE(is_function_char_pair_path(u"我\u0003的\u0003了"));
  EXPECT_FALSE(is_function_char_pair_path(u"我们\u0003的"));
  // Both words share 肝, so 癌 alone makes the difference.
  EXPECT_TRUE(has_medical_term_char(u"肝癌"));
  EXPECT_FALSE(has_medical_term_char(u"肝脏"));
}

}  // namespace
}  // namespace kx
