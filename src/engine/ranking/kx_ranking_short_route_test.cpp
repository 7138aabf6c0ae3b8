/*
 * Runs the zero-initial split helpers and the promotion over a composed user top on small
 * hand-built lists. f.query sets key and rows, f.readings gives the provider the character a
 * syllable can be read as, and f.user adds a user entry; the function under test is then called
 * directly on the fixture's frame. Some tests overwrite syllable_count after f.query to reach a
 * particular branch.
 */
#include "engine/ranking/kx_ranking_short_route.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// The expected count is head characters plus comment syllables, 1 + 1 for xi + an, or 0 when no
// row fits. 西西 fails because its 2 characters meet the single head syllable xi, and 安 because its
// comment leaves no head.
TEST(DisplayShortRoute, APartialReadingTheKeyAsHeadAndZeroInitialTailCountsBoth) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    std::int32_t count;
  };
  const Case cases[] = {
      {"xi + an", u"xian", {rule_candidate(u"先", 9), rule_candidate(u"西", 5, u"an")}, 2},
      {"no such partial", u"xian", {rule_candidate(u"先", 9), rule_candidate(u"仙女", 5)}, 0},
      {"a comment that is the whole key", u"an", {rule_candidate(u"安", 5, u"an")}, 0},
      {"a tail that is no zero-initial syllable",
       u"xian",
       {rule_candidate(u"戏", 5, u"an"), rule_candidate(u"西", 5, u"n")},
       2},
      {"two characters for one head syllable", u"xian", {rule_candidate(u"西西", 5, u"an")}, 0},
      {"the tail in capitals", u"xian", {rule_candidate(u"西", 5, u"AN")}, 2},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(c.key, c.list);
    EXPECT_EQ(zero_initial_split_syllable_count(TkxPassReach(f.e()).ranking_services(), f.frame), c.count) << c.note;
  }
}

TEST(DisplayShortRoute, TheHeadBeforeTheCommentMustBeFullSyllables) {
  TkxDisplayFixture f(false);
  // Without an the head is zhongguo, two full syllables, so the same comment passes with 2
  // characters and fails with 1.
  f.query(u"zhongguoan", {});
  EXPECT_TRUE(is_full_syllable_head_before_comment(TkxPassReach(f.e()).ranking_services(), f.frame, u"an", 2));
  EXPECT_FALSE(is_full_syllable_head_before_comment(TkxPassReach(f.e()).ranking_services(), f.frame, u"an", 1));
  EXPECT_FALSE(is_full_syllable_head_before_comment(TkxPassReach(f.e()).ranking_services(), f.frame, u"en", 2))
      << "the key does not end so";
  f.query(u"zhgan", {});
  EXPECT_FALSE(is_full_syllable_head_before_comment(TkxPassReach(f.e()).ranking_services(), f.frame, u"an", 2))
      << "zh is no full syllable";
}

TEST(DisplayShortRoute, ATwoSyllableKeySplitsOffItsZeroInitialTail) {
  TkxDisplayFixture f(false);
  std::u16string head, tail;
  f.query(u"xian", {});
  // Set by hand after f.query, so the result doesn't depend on how the fixture counts xian.
  f.frame.syllable_count = 2;
  EXPECT_TRUE(split_zero_initial_tail_key(TkxPassReach(f.e()).ranking_services(), f.frame, head, tail));
  EXPECT_EQ(head, u"xi");
  EXPECT_EQ(tail, u"an");
  f.query(u"xi'an", {});
  // The count is 2 again, which leaves the apostrophe as the reason for the refusal.
  f.frame.syllable_count = 2;
  EXPECT_FALSE(split_zero_initial_tail_key(TkxPassReach(f.e()).ranking_services(), f.frame, head, tail))
      << "typed with an apostrophe";
  f.query(u"xian", {});
  f.frame.syllable_count = 1;
  EXPECT_FALSE(split_zero_initial_tail_key(TkxPassReach(f.e()).ranking_services(), f.frame, head, tail));
}

TEST(DisplayShortRoute, AWellBackedFullCoverPartialReplacesASpelledUserTop) {
  struct Case {
    const char* note;
    TkxCandidate top;
    bool user_entry;
    TkxCandidateList rest;
    std::vector<std::u16string> texts;
  };
  // A negative argument gives a candidate without a dictionary weight. The score is 500
  // throughout, the value a partial has to beat.
  auto spelled = [](std::int32_t weight) {
    TkxCandidate c = user_candidate(u"我们是", 500);
    c.has_dict_weight = weight >= 0;
    c.dict_weight = weight < 0 ? 0 : weight;
    return c;
  };
  // Both partials cover the key, 2 characters + shi = 3 syllables, and beat 500. 700 beats 600, so
  // 我门 wins although it comes second.
  const TkxCandidateList backed = {weighted_rule(u"我们", 800, 600, u"shi"), weighted_rule(u"我门", 800, 700, u"shi")};
  const Case cases[] = {
      {"weight 8", spelled(8), false, backed, {u"我门", u"我们是", u"我们"}},
      {"no weight", spelled(-1), false, backed, {u"我门", u"我们是", u"我们"}},
      {"weight 20: a word of its own", spelled(20), false, backed, {u"我们是", u"我们", u"我门"}},
      {"a user entry of the key", spelled(8), true, backed, {u"我们是", u"我们", u"我门"}},
      {"a partial that does not beat its score",
       spelled(8),
       false,
       {weighted_rule(u"我们", 800, 500, u"shi")},
       {u"我们是", u"我们"}},
      {"equal scores keep the earlier",
       spelled(8),
       false,
       {weighted_rule(u"我们", 800, 600, u"shi"), weighted_rule(u"我门", 800, 600, u"shi")},
       {u"我们", u"我们是", u"我门"}},
      {"an unweighted partial", spelled(8), false, {rule_candidate(u"我们", 900, u"shi")}, {u"我们是", u"我们"}},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // Without these readings the top wouldn't count as a character-by-character spelling, and no
    // case could promote anything.
    f.readings({{u"wo", u"我"}, {u"men", u"们"}, {u"shi", u"是"}});
    if (c.user_entry) f.user(u"womenshi", {u"我们是"});
    TkxCandidateList list = {c.top};
    list.insert(list.end(), c.rest.begin(), c.rest.end());
    TkxStringArray paths;
    for (std::size_t i = 0; i < list.size(); ++i) paths.push_back(u"p" + std::u16string(1, u'0' + i));
    f.query(u"womenshi", list, paths);
    promote_full_cover_partial_over_composed_user_top(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), c.texts) << c.note;
    // Each row keeps its own path.
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Texts don't repeat within a case, so the search gives the row's new index, where its
      // starting path is expected.
      const auto at = std::find(c.texts.begin(), c.texts.end(), list[i].text) - c.texts.begin();
      EXPECT_EQ(f.paths()[at], paths[i]) << c.note;
    }
  }
}

TEST(DisplayShortRoute, ATopWhoseCharactersDoNotReadTheKeyIsNoSpelling) {
  TkxDisplayFixture f(false);
  // 是 has no reading yet, so the third syllable shi fails while the first two match.
  f.readings({{u"wo", u"我"}, {u"men", u"们"}});
  f.query(u"womenshi", {user_candidate(u"我们是", 500)});
  EXPECT_FALSE(is_char_composed_user_top(TkxPassReach(f.e()).ranking_services(), f.frame,
                                         f.e().candidates.m_candidates.front()));
  // Adds to the readings above: wo and men still have to match for the result to turn true.
  f.readings({{u"shi", u"是"}});
  EXPECT_TRUE(is_char_composed_user_top(TkxPassReach(f.e()).ranking_services(), f.frame,
                                        f.e().candidates.m_candidates.front()));
  f.frame.syllable_count = 2;
  EXPECT_FALSE(
      is_char_composed_user_top(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates.front()))
      << "two syllables";
}

}  // namespace
}  // namespace kx
