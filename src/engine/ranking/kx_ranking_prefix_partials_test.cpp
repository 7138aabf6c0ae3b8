/*
 * Checks how rows that cover only the first syllables are sorted, promoted, dropped or completed.
 * A case sets up the words that make a head exact or backed, then the query with its rows, calls
 * one stage directly and compares the resulting order, and where a row moves or is made, its path
 * as well. The stages run alone here, so a row order that another stage would have produced is
 * written into the query by hand. Settings and route state are set on the engine before the call
 * that reads them.
 */
#include "engine/ranking/kx_ranking_prefix_partials.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_refresh.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayPrefixPartials, ARunOfAlignedPartialsSortsLongerAndExactHeadsFirst) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"nihao"] = {weighted_rule(u"你好", 10)};
  // Rows 1 to 4 are one run. 你好 passes 泥号 despite 10 against 80 because only its head is an exact
  // word, and 尼 stays behind 泥 despite 95 against 90. The last 泥号 is a run of its own and can't
  // cross the complete 拟好.
  f.query(u"nihaoma",
          {rule_candidate(u"你好吗", 1), rule_candidate(u"泥", 90, u"haoma"), rule_candidate(u"尼", 95, u"haoma"),
           rule_candidate(u"泥号", 80, u"ma"), rule_candidate(u"你好", 10, u"ma"), rule_candidate(u"拟好", 1),
           rule_candidate(u"泥号", 1, u"ma")},
          {u"p0", u"p1", u"p2", u"p3", u"p4", u"p5", u"p6"});
  sort_partial_candidate_runs(TkxPassReach(f.e()).ranking_services(), f.frame);
  // Single-character heads keep their order; a complete row ends the run.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好吗", u"你好", u"泥号", u"泥", u"尼", u"拟好", u"泥号"}));
  // Each path has to follow its row: p4 belongs to 你好 and moves up with it.
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p0", u"p4", u"p3", u"p1", u"p2", u"p5", u"p6"}));
}

TEST(DisplayPrefixPartials, OnlyTheFirst32RowsOfARunAreSorted) {
  TkxDisplayFixture f(false);
  TkxCandidateList rows;
  // The rows differ only in score, which rises from 0 to 39, so the score alone decides and a
  // sorted stretch comes out reversed.
  for (int i = 0; i < 40; ++i) rows.push_back(rule_candidate(u"泥号", i, u"ma"));
  f.query(u"nihaoma", rows);
  sort_partial_candidate_runs(TkxPassReach(f.e()).ranking_services(), f.frame);
  const TkxCandidateList& list = f.e().candidates.m_candidates;
  ASSERT_EQ(list.size(), 40u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)].score, 31 - i);
  // These rows score higher than the sorted ones and still stay behind them, in their old order.
  for (int i = 32; i < 40; ++i) EXPECT_EQ(list[static_cast<std::size_t>(i)].score, i);
}

TEST(DisplayPrefixPartials, AUserPrefixPartialOutranksAHeavyBasePartial) {
  TkxDisplayFixture f(false);
  // Both heads are backed here, so the result depends on the rating alone.
  f.base(u"nihao", {u"你好", u"泥号"});
  // 你 has one character and isn't rated, in spite of its 900. 你好 gets 90000, while the user row
  // starts from 100000. The move then leaves 你 and 你好 in their old order.
  f.query(u"nihaoma", {rule_candidate(u"你", 900, u"haoma"), weighted_rule(u"你好", 90000, 1, u"ma"),
                       user_candidate(u"泥号", 1, u"ma")});
  promote_best_backed_prefix_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"泥号", u"你", u"你好"}));
}

TEST(DisplayPrefixPartials, UnbackedHeadsGoUnlessAFuzzyMatchIsInForce) {
  for (bool fuzzy : {false, true}) {
    TkxDisplayFixture f(false);
    f.base(u"nihao", {u"你好"});
    if (fuzzy) {
      // The switch and a non-empty rule set are both given, so that the fuzzy rules count as
      // active.
      f.e().settings.m_config.fuzzy_pinyin_enabled = true;
      f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
    }
    TkxCandidate fuzzy_row = rule_candidate(u"泥号", 1, u"ma");
    // The cost is set in both passes; with the rules off it doesn't save the row.
    fuzzy_row.fuzzy_cost = 1;
    // 拟号 has neither backing nor a fuzzy cost and goes in both passes. 泥 stays as a one-character
    // head, 拟号吗 because it has no open rest.
    f.query(u"nihaoma", {rule_candidate(u"你好", 1, u"ma"), fuzzy_row, rule_candidate(u"拟号", 1, u"ma"),
                         rule_candidate(u"泥", 1, u"haoma"), rule_candidate(u"拟号吗", 1)});
    drop_unbacked_prefix_partials(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), fuzzy ? (std::vector<std::u16string>{u"你好", u"泥号", u"泥", u"拟号吗"})
                               : (std::vector<std::u16string>{u"你好", u"泥", u"拟号吗"}))
        << fuzzy;
  }
}

TEST(DisplayPrefixPartials, APartialTopYieldsToAnExactHeadWithTheSameRest) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"nihao"] = {weighted_rule(u"你好", 10)};
  f.query(u"nihaoma",
          {rule_candidate(u"泥号", 900, u"ma"), rule_candidate(u"你好", 5, u"mai"), rule_candidate(u"你好", 5, u"ma")});
  promote_exact_head_partial_same_tail(TkxPassReach(f.e()).ranking_services(), f.frame);
  // Two rows read 你好, so the text can't tell which one moved; the comment shows it was the one
  // with the top's rest, not "mai".
  EXPECT_EQ(f.e().candidates.m_candidates[0].comment, u"ma");
  EXPECT_EQ(f.texts()[0], u"你好");
}

TEST(DisplayPrefixPartials, ATypoPrefixPartialIsCompletedOnce) {
  for (bool listed : {false, true}) {
    TkxDisplayFixture f(true);
    // Gives 你 the reading "ni", which is what backs a one-character head.
    f.readings({{u"ni", u"你"}});
    f.p().m_exact[u"haoma"] = {weighted_rule(u"好吗", 300, 200)};
    // Both rows could be completed to the same text; only the first may be, and the second stays
    // as it is.
    TkxCandidateList rows = {rule_candidate(u"你", 500, u"haoma"), rule_candidate(u"你", 400, u"haoma")};
    // With the text already listed, that row has to move to the top instead of a second one being
    // made.
    if (listed) rows.push_back(rule_candidate(u"你好吗", 1));
    f.query(u"nihaoma", rows);
    f.e().last_lookup.m_last_lookup_debug_routes = true;
    f.e().last_lookup.note_route_marker(TkxRouteMarker::typo_short_prefix);
    compose_typo_short_prefix_completions(TkxPassReach(f.e()).ranking_services(), f.frame);
    ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"你好吗", u"你", u"你"})) << listed;
    // A moved row keeps its own score and path, so the values below hold only for a composed one.
    if (listed) continue;
    // The partial's 500 is above the word's 200, hence 500 + 16000.
    EXPECT_EQ(f.e().candidates.m_candidates[0].score, 16500);
    EXPECT_EQ(f.paths()[0], seg_path({u"你", u"好吗"}));
  }
}

// A raw prefix answer without a row for the whole query gets one: the first
// backed aligned partial and the exact word (or character) of its rest.
TEST(DisplayPrefixPartials, ARawPrefixAnswerGetsAWholeInputRowFirst) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    std::vector<std::u16string> expected;
  };
  // The first completion ends the search, so 名 is never completed. 名天 is passed over because it
  // has no base entry and no dictionary weight of 300 or more. The five-syllable query stops at
  // the gate, which accepts two to four.
  const Case cases[] = {
      {"two words",
       u"mingtianjianmian",
       {weighted_rule(u"明天", 981, 2900, u"jianmian"), rule_candidate(u"名", 1036, u"tianjianmian")},
       {u"明天见面", u"明天", u"名"}},
      {"a word and a character", u"qingzuoxia", {weighted_rule(u"请坐", 600, 2000, u"xia")}, {u"请坐下", u"请坐"}},
      {"an unbacked head is passed over",
       u"mingtianjianmian",
       {rule_candidate(u"名天", 3000, u"jianmian"), weighted_rule(u"明天", 981, 2900, u"jianmian")},
       {u"明天见面", u"名天", u"明天"}},
      {"a whole-input row already listed stays where it is",
       u"mingtianjianmian",
       {weighted_rule(u"明天", 981, 2900, u"jianmian"), rule_candidate(u"明天间面", 10)},
       {u"明天", u"明天间面"}},
      {"a rest no word spells", u"mingtianbaobao", {weighted_rule(u"明天", 981, 2900, u"baobao")}, {u"明天"}},
      {"five syllables are no short query",
       u"mingtianjianmianba",
       {weighted_rule(u"明天", 981, 2900, u"jianmianba")},
       {u"明天"}},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.base(u"mingtian", {u"明天"});
    f.base(u"qingzuo", {u"请坐"});
    f.p().m_exact[u"mingtian"] = {weighted_rule(u"明天", 981, 981)};
    // 见面 comes first and fits "jianmian" with two characters, so 减免 is not reached.
    f.p().m_exact[u"jianmian"] = {weighted_rule(u"见面", 846, 900), weighted_rule(u"减免", 637, 700)};
    f.p().m_exact[u"xia"] = {weighted_rule(u"下", 990, 1000)};
    f.query(c.key, c.list);
    compose_raw_prefix_whole_input(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), c.expected) << c.note;
    // One row more than the query had means a composition was made; only then are an empty comment
    // and a joined path expected on top.
    if (c.expected.size() == c.list.size() + 1) {
      EXPECT_TRUE(f.e().candidates.m_candidates[0].comment.empty()) << c.note;
      ASSERT_FALSE(f.paths().empty()) << c.note;
      EXPECT_NE(f.paths()[0].find(u'\u0003'), std::u16string::npos) << c.note;
    }
  }
}

// Typed with apostrophes the row is made as well: the page's apostrophe split
// top puts the head partial above it afterwards.
TEST(DisplayPrefixPartials, TheWholeInputRowGoesBelowAPromotedHeadAndIsMadeWithApostrophes) {
  {
    TkxDisplayFixture f(false);
    f.base(u"qingzuo", {u"请坐"});
    f.p().m_exact[u"xia"] = {weighted_rule(u"下", 990, 1000)};
    // The top is a partial, as after a promotion, so the new row goes to index 1 and 请 slides down
    // to index 2.
    f.query(u"qingzuoxia", {weighted_rule(u"请坐", 600, 2000, u"xia"), rule_candidate(u"请", 900, u"zuoxia")});
    compose_raw_prefix_whole_input_below_head(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"请坐", u"请坐下", u"请"}));
    EXPECT_EQ(f.paths()[1], seg_path({u"请坐", u"下"}));
  }
  {
    TkxDisplayFixture f(false);
    f.base(u"mingtian", {u"明天"});
    f.p().m_exact[u"mingtian"] = {weighted_rule(u"明天", 981, 981)};
    f.p().m_exact[u"jianmian"] = {weighted_rule(u"见面", 846, 900)};
    // The raw form has no test for apostrophes, unlike the backed-prefix promotion, which leaves
    // such a query alone.
    f.query(u"ming'tian'jian'mian", {weighted_rule(u"明天", 981, 2900, u"jianmian")});
    compose_raw_prefix_whole_input(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"明天见面", u"明天"}));
  }
}

TEST(DisplayPrefixPartials, TheLongestPartialLeadsAfterADanglingPrefix) {
  TkxDisplayFixture f(false);
  // 泥 with "hao" covers only 1 + 1 of three syllables, so its 3000 never takes part. The first
  // call does nothing as no ending row is set yet.
  f.query(u"nihaoma", {rule_candidate(u"你", 2000, u"haoma"), rule_candidate(u"你好", 1000, u"ma"),
                       rule_candidate(u"泥", 3000, u"hao")});
  promote_longest_partial_after_dangling_prefix(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts()[0], u"你");
  f.e().last_lookup.m_last_lookup_ending_row = "danglingprefixfast";
  f.e().candidates.m_candidates[1].score = 1500;
  // Outside debug mode the lookup's ending row is there but the stage stays out.
  promote_longest_partial_after_dangling_prefix(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts()[0], u"你");
  f.e().last_lookup.m_last_lookup_debug_routes = true;
  // Route markers are on now, but the ending row is a different one, so the stage must still stay
  // out.
  f.e().last_lookup.m_last_lookup_ending_row = "shortdanglingfast";
  promote_longest_partial_after_dangling_prefix(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts()[0], u"你");
  f.e().candidates.m_candidates[1].score = 1000;
  f.e().last_lookup.m_last_lookup_ending_row = "danglingprefixfast";
  promote_longest_partial_after_dangling_prefix(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 2000 + 512 against 1000 + 1024: the one-character head stays first.
  EXPECT_EQ(f.texts()[0], u"你");
  // With 1500 + 1024 = 2524 against 2000 + 512 = 2512 the longer head wins by 12 points.
  f.e().candidates.m_candidates[1].score = 1500;
  promote_longest_partial_after_dangling_prefix(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts()[0], u"你好");
}

}  // namespace
}  // namespace kx
