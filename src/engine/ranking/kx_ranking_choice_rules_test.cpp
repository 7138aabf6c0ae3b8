/*
 * Tests for the stages that reorder or thin out a list of full-length candidates. They put exact
 * words, user rows and learned choices into a fixture, load the rows and their segment paths with
 * query(), run a stage and compare the resulting order of texts. The evidence goes in before
 * query(), and the table-driven tests build a new fixture for each case so that nothing carries
 * over.
 */
#include "engine/ranking/kx_ranking_choice_rules.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayChoiceRules, ALargeLearnedBonusRatesInSixtyFourBits) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"试验", 100), weighted_rule(u"实验", 100)};
  f.p().m_query_choice_bonus[join_key({u"shiyan", u"实验"})] = 3000000;
  f.query(u"shiyan", {weighted_rule(u"试验", 100), weighted_rule(u"实验", 100)});
  // The bonus alone gives 3000000 * 1000 = 3000000000, past the 32-bit limit of 2147483647; with
  // 100 + 2 * 100 the total is 3000000300.
  EXPECT_EQ(query_choice_rating(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates[1]),
            100 + 2 * 100 + std::int64_t{3000000} * 1000);
  promote_query_choice_backed_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验", u"试验"}));
}

TEST(DisplayChoiceRules, TheLatestChoiceOutranksATrustedUserRow) {
  for (bool chosen : {true, false}) {
    TkxDisplayFixture f(false);
    f.user(u"shiyan", {u"实验"});
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"试验", 100)};
    if (chosen) f.p().m_latest_choice[u"shiyan"] = u"试验";
    // 湿烟 leads by weight but has no exact entry, user row or choice behind it, so it loses the top
    // in both rounds.
    f.query(u"shiyan", {rule_candidate(u"湿烟", 900), user_candidate(u"实验", 300), weighted_rule(u"试验", 100)});
    promote_query_choice_backed_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    // Without the choice the trusted user row wins.
    EXPECT_EQ(f.texts()[0], chosen ? u"试验" : u"实验") << chosen;
  }
}

TEST(DisplayChoiceRules, AWeakContenderLeavesASoundMultiWordTop) {
  // Two syllables: the margin is 600. 是言 is no exact word, but its path
  // has no multi-character word that is not primary.
  struct Case {
    const char* note;
    std::int32_t weight;
    bool moved;
  };
  // 500 and 600 lie on either side of the margin; reaching it exactly is enough.
  const Case cases[] = {{"below the margin", 500, false}, {"at the margin", 600, true}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", c.weight)};
    f.query(u"shiyan", {rule_candidate(u"是言", 900), weighted_rule(u"实验", c.weight)}, {seg_path({u"是", u"言"})});
    promote_query_choice_backed_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts()[0], c.moved ? u"实验" : u"是言") << c.note;
  }
}

TEST(DisplayChoiceRules, AnExactTwoCharacterHeadReplacesATopWithout) {
  struct Case {
    const char* note;
    TkxCandidate top;
    bool moved;
  };
  // A user row at the top holds its place at a weight of 4096; at 4095 it yields as a rule row
  // does.
  const Case cases[] = {
      {"a rule top", rule_candidate(u"事演室", 900), true},
      {"a heavy user top", user_candidate(u"事演室", 4096), false},
      {"a lighter user top", user_candidate(u"事演室", 4095), true},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 800)};
    f.p().m_exact[u"shiyanshi"] = {weighted_rule(u"实验室", 800)};
    // Only 实验室 has a path of several segments that starts with an exact word; 实验是 has the higher
    // weight, but its path is a single segment.
    f.query(u"shiyanshi", {c.top, rule_candidate(u"实验室", 10), rule_candidate(u"实验是", 20)},
            {u"", seg_path({u"实验", u"室"}), u"实验是"});
    promote_exact_two_char_head_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts()[0], c.moved ? u"实验室" : u"事演室") << c.note;
  }
}

TEST(DisplayChoiceRules, WordPlusPlainCharacterReadingsYieldToLeadCharacterPlusWord) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"zaijiali"] = {weighted_rule(u"在家里", 800), weighted_rule(u"仔家里", 300)};
  const TkxCandidateList rows = {rule_candidate(u"再加里", 900), rule_candidate(u"在家里", 10),
                                 weighted_rule(u"仔家里", 300), rule_candidate(u"再加了", 5)};
  const TkxStringArray paths = {seg_path({u"再加", u"里"}), seg_path({u"在", u"家里"}), seg_path({u"仔家", u"里"}),
                                seg_path({u"再加", u"了"})};
  f.query(u"zaijiali", rows, paths);
  replace_word_plus_char_three_syllable_top(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"在家里", u"再加里", u"仔家里", u"再加了"}));
  f.query(u"zaijiali", rows, paths);
  drop_word_plus_char_three_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  // An exact-listed rule row and a word + particle row stay.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"在家里", u"仔家里", u"再加了"}));
  // The paths must shrink with the rows: 再加里 was dropped together with its path, so the path now
  // in front is that of 在家里.
  EXPECT_EQ(f.paths()[0], seg_path({u"在", u"家里"}));
}

}  // namespace
}  // namespace kx
