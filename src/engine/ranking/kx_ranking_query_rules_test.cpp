/*
 * Calls each query rule directly on a fixture list and compares the resulting order of texts; for
 * an inserted row the score, weight and path are checked too. The provider's m_prefix and
 * m_latest_choice tables supply the dictionary words and the remembered choice, so they are filled
 * before the rule runs.
 */
#include "engine/ranking/kx_ranking_query_rules.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayQueryRules, ALongRunOfInitialsKeepsOnlyPartials) {
  struct Case {
    std::u16string key;
    std::vector<std::u16string> kept;
  };
  // bjdx fails on length with four letters and bjdaxsy on its vowel, so both keep the complete row
  // 北京大学.
  const Case cases[] = {
      {u"bjdxsy", {u"北", u"北京"}},
      {u"bjdx", {u"北京大学", u"北", u"北京"}},
      {u"bjdaxsy", {u"北京大学", u"北", u"北京"}},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(c.key, {rule_candidate(u"北京大学", 9), rule_candidate(u"北", 1, u"j"), rule_candidate(u"北京", 1, u"dx")});
    keep_partials_for_long_initials_query(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), c.kept) << u8(c.key);
  }
  TkxDisplayFixture f(false);
  // The only row is complete, so nothing is left to show.
  f.query(u"bjdxsy", {rule_candidate(u"北京大学", 9)});
  keep_partials_for_long_initials_query(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_TRUE(f.texts().empty());
}

TEST(DisplayQueryRules, AFullLengthPrefixEntryLeadsAPartialTop) {
  TkxDisplayFixture f(false);
  // The first two entries are refused: 北京大学生 has five characters for four syllables, and 北京
  // carries a comment. The third is taken although its weight is the lowest.
  f.p().m_prefix[u"beijingdaxue"] = {weighted_rule(u"北京大学生", 900), weighted_rule(u"北京", 800, 100, u"daxue"),
                                     weighted_rule(u"北京大学", 700, 300)};
  f.query(u"beijingdaxue", {rule_candidate(u"北京", 500, u"daxue")});
  promote_full_length_prefix_entries(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"北京大学", u"北京"}));
  const TkxCandidate& made = f.e().candidates.m_candidates[0];
  // The entry's own 300 plus 12000; the weight of 700 below is carried over unchanged.
  EXPECT_EQ(made.score, 12300);
  EXPECT_EQ(made.dict_weight, 700);
  EXPECT_EQ(f.paths()[0], u"北京大学");
  // A complete top needs no help.
  f.query(u"beijingdaxue", {rule_candidate(u"北精大学", 500)});
  promote_full_length_prefix_entries(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"北精大学"}));
}

// 北京大学 would fit but stands fifth, and the four before it have one, two, three and five
// characters.
TEST(DisplayQueryRules, OnlyTheFirstFourPrefixEntriesAreRead) {
  TkxDisplayFixture f(false);
  f.p().m_prefix[u"beijingdaxue"] = {weighted_rule(u"北", 1), weighted_rule(u"北京", 1), weighted_rule(u"北京大", 1),
                                     weighted_rule(u"北京大学生", 1), weighted_rule(u"北京大学", 1)};
  f.query(u"beijingdaxue", {rule_candidate(u"北京", 500, u"daxue")});
  promote_full_length_prefix_entries(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"北京"}));
}

// No context choice is set up, so the second scan decides and finds 试验 in the last row. The others
// move down in their old order, and the score of 900 does not hold 实验 in front.
TEST(DisplayQueryRules, TheLatestChoiceForTheQueryIsPromotedWithoutAContextChoice) {
  TkxDisplayFixture f(false);
  f.p().m_latest_choice[u"shiyan"] = u"试验";
  f.query(u"shiyan", {rule_candidate(u"实验", 900), rule_candidate(u"试", 1, u"yan"), rule_candidate(u"试验", 100)});
  promote_context_query_choice(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"试验", u"实验", u"试"}));
}

}  // namespace
}  // namespace kx
