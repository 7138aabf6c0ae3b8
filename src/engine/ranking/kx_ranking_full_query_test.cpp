/*
 * Checks the three full-query passes and the rank function against a fixture whose provider
 * returns the exact entries stored for a key. The table cases state the starting list, the exact
 * entries and the expected texts, while the other tests isolate one rule each: apostrophes, the
 * limit of 24 rows, and saturation. The frame must be set up with query() before a pass or rank
 * call, since they read the key and syllable count from it.
 */
#include "engine/ranking/kx_ranking_full_query.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayFullQuery, TheBestExactEntryGoesToTheTopOrBelowAWholeQueryTop) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    TkxCandidateList exact;
    std::vector<std::u16string> texts;
  };
  // The two three-syllable cases sit on either side of the limit of 500. In the partial-row case
  // the text appears twice afterwards, because the row with a leftover comment is not the complete
  // entry. In the last case 9000 loses to 700, as source alone is no evidence.
  const Case cases[] = {
      {"inserted at row 0",
       u"shiyan",
       {rule_candidate(u"湿", 1, u"yan")},
       {weighted_rule(u"实验", 700)},
       {u"实验", u"湿"}},
      {"moved up from below",
       u"shiyan",
       {rule_candidate(u"湿", 1, u"yan"), rule_candidate(u"实验", 1)},
       {weighted_rule(u"实验", 700)},
       {u"实验", u"湿"}},
      {"three syllables, rank 499 under a whole-query top",
       u"woaini",
       {rule_candidate(u"我爱妮", 1)},
       {weighted_rule(u"我爱你", 499)},
       {u"我爱妮", u"我爱你"}},
      {"three syllables, rank 500",
       u"woaini",
       {rule_candidate(u"我爱妮", 1)},
       {weighted_rule(u"我爱你", 500)},
       {u"我爱你", u"我爱妮"}},
      {"a partial row of the text is no complete row",
       u"shiyan",
       {rule_candidate(u"实验", 1, u"x")},
       {weighted_rule(u"实验", 700)},
       {u"实验", u"实验"}},
      {"a user-source entry without evidence is never the best",
       u"shiyan",
       {rule_candidate(u"湿", 1, u"yan")},
       {user_candidate(u"试验", 9000), weighted_rule(u"实验", 700)},
       {u"实验", u"湿"}},
  };
  for (const Case& c : cases) {
    // Debug mode is on, so the insert and move notes are built as well while the order is checked.
    TkxDisplayFixture f(true);
    f.p().m_exact[c.key] = c.exact;
    f.query(c.key, c.list);
    insert_full_query_exact_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), c.texts) << c.note;
  }
}

TEST(DisplayFullQuery, ApostrophesMeanALookupMissNote) {
  for (bool debug : {false, true}) {
    TkxDisplayFixture f(debug);
    // An entry exists under the plain spelling, so a pass that ignored the apostrophe could find
    // 西安 and put it on top.
    f.p().m_exact[u"xian"] = {weighted_rule(u"西安", 700)};
    f.query(u"xi'an", {rule_candidate(u"西", 1, u"an")});
    // Drops notes left by the setup; the expected string must match the whole of the debug text.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    insert_full_query_exact_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"西"})) << debug;
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, debug ? u" fqens=[lookup-miss]" : u"") << debug;
  }
}

TEST(DisplayFullQuery, ExactRowsAreResortedInTheirOwnRowsOfTheFirstTwentyFour) {
  TkxDisplayFixture f(false);
  // By these weights the order would be 石岩, 试验, 实验. The rows themselves are created with weight 1,
  // so a correct order shows that the dictionary weights were used.
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 300), weighted_rule(u"试验", 500), weighted_rule(u"石岩", 900)};
  TkxCandidateList list;
  // Partial filler rows: their leftover comment keeps them out of the sorting.
  for (int i = 0; i < 31; ++i) list.push_back(rule_candidate(u"湿", 1, u"yan"));
  list[2] = rule_candidate(u"实验", 1);
  list[5] = rule_candidate(u"试验", 1);
  // Beyond the first 24 rows, so this text stays put although its rank of 900 is the highest.
  list[30] = rule_candidate(u"石岩", 1);
  TkxStringArray paths(31);
  // Labelled paths show whether each path travels with its candidate when rows 2 and 5 trade
  // places.
  paths[2] = u"p实验";
  paths[5] = u"p试验";
  f.query(u"shiyan", list, paths);
  normalize_display_full_query_exact_candidate_order(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts()[2], u"试验");
  EXPECT_EQ(f.texts()[5], u"实验");
  EXPECT_EQ(f.texts()[30], u"石岩");
  EXPECT_EQ(f.paths()[2], u"p试验");
  EXPECT_EQ(f.paths()[5], u"p实验");
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(f.texts()[static_cast<std::size_t>(i)], u"湿") << i;
}

TEST(DisplayFullQuery, TheFixedTopTextIsPinned) {
  struct Case {
    const char* note;
    TkxCandidateList list, exact;
    std::vector<std::u16string> texts;
    // Score expected at row 0. It tells a moved row, which keeps its 5, from an inserted one,
    // which is raised to 9 + 512 = 521.
    std::int32_t top_score;
  };
  // The third case keeps the partial 的 below, since a partial row does not satisfy the pin. In the
  // last one the text is in neither the list nor the entries, so nothing changes.
  const Case cases[] = {
      {"already at row 0", {rule_candidate(u"的", 5), rule_candidate(u"得", 9)}, {}, {u"的", u"得"}, 5},
      {"moved up", {rule_candidate(u"得", 9), rule_candidate(u"的", 5)}, {}, {u"的", u"得"}, 5},
      {"only a partial row: inserted from the exact entries",
       {rule_candidate(u"得", 9), rule_candidate(u"的", 5, u"x")},
       {rule_candidate(u"的", 100)},
       {u"的", u"得", u"的"},
       9 + 512},
      {"absent from the exact entries", {rule_candidate(u"得", 9)}, {rule_candidate(u"地", 100)}, {u"得"}, 9},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"de"] = c.exact;
    f.query(u"de", c.list);
    pin_fixed_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), c.texts) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates.front().score, c.top_score) << c.note;
  }
  TkxDisplayFixture f(false);
  f.query(u"de", {rule_candidate(u"得", 9), rule_candidate(u"的", 5)});
  // With this flag set, the same list that was reordered above must keep 得 on top.
  f.frame.single_char_lm_ordered = true;
  pin_fixed_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"得");
}

TEST(DisplayFullQuery, LearnedChoicesRankAboveAnyWeightWithoutOverflow) {
  TkxDisplayFixture f(false);
  // No rows are needed: the rank function reads the entry passed to it and the frame's key and
  // syllable count.
  f.query(u"shiyan");
  std::int32_t rank = 0;
  ASSERT_TRUE(
      full_query_exact_rank(TkxPassReach(f.e()).ranking_services(), f.frame, weighted_rule(u"实验", 700), rank));
  EXPECT_EQ(rank, 700);
  // 700 + 50,000,000 + 1000 × 3,000,000 is 3,050,000,700, above the 32-bit maximum, so the rank
  // must stop at INT32_MAX.
  f.p().m_query_choice_bonus[testing::join_key({u"shiyan", u"实验"})] = 3000000;
  ASSERT_TRUE(
      full_query_exact_rank(TkxPassReach(f.e()).ranking_services(), f.frame, weighted_rule(u"实验", 700), rank));
  EXPECT_EQ(rank, INT32_MAX);
  // One character cannot fill two syllables, so there is no rank at all, whatever the weight.
  EXPECT_FALSE(full_query_exact_rank(TkxPassReach(f.e()).ranking_services(), f.frame, weighted_rule(u"实", 700), rank));
}

}  // namespace
}  // namespace kx
