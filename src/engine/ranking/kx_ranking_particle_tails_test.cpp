/*
 * Runs the particle-tail stage on small candidate lists and checks the resulting order of texts,
 * along with the score of a composed row. The fixture supplies exact entries for the head
 * syllables, and the query supplies the rows that the compositions are merged with. The cases
 * cover the fixed top row for dehao, placement below backed rows, the conditions that stop the
 * stage, and the rule for hao after de.
 */
#include "engine/ranking/kx_ranking_particle_tails.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// No dictionary entries are set up, so the inserted row comes from the fixed rule alone and stands
// above 的好 despite that row's score of 900.
TEST(DisplayParticleTails, DehaoPutsDeHaoOnTop) {
  TkxDisplayFixture f(false);
  f.query(u"dehao", {rule_candidate(u"的好", 900), rule_candidate(u"得", 1, u"hao")});
  ensure_particle_tail_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"得好", u"的好", u"得"}));
  const TkxCandidate& top = f.e().candidates.m_candidates.front();
  EXPECT_EQ(top.score, 760);
  EXPECT_EQ(top.dict_weight, 760);
  // Inserting a row must insert a path as well; an empty one keeps the two lists in step.
  EXPECT_EQ(f.paths().front(), u"");
  // Already in the list: moved up.
  f.query(u"dehao", {rule_candidate(u"的好", 900), rule_candidate(u"得", 1), rule_candidate(u"呃", 1),
                     rule_candidate(u"得好", 5)});
  ensure_particle_tail_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"得好", u"的好", u"得", u"呃"}));
}

TEST(DisplayParticleTails, HeadWordsAndTheParticleGoBelowTheBackedRows) {
  TkxDisplayFixture f(false);
  // Only 喜欢 and 西环 can be heads. 喜 is the heaviest but has one character for two syllables, and 洗换
  // has a comment.
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 600), weighted_rule(u"西环", 200), weighted_rule(u"喜", 900),
                              weighted_rule(u"洗换", 100, 100, u"x")};
  f.base(u"xihuanle", {u"喜欢乐"});
  f.query(u"xihuanle",
          {rule_candidate(u"喜欢乐", 10), rule_candidate(u"洗", 5, u"huanle"), rule_candidate(u"西环了", 1)});
  ensure_particle_tail_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 喜欢乐 is a base entry of the query and keeps row 0; 喜欢了 is composed
  // below it; 西环了 was in the list and moves up to the next row.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"喜欢乐", u"喜欢了", u"西环了", u"洗"}));
  const TkxCandidate* composed = testing::find_candidate(f.e().candidates.m_candidates, u"喜欢了");
  ASSERT_NE(composed, nullptr);
  // The entry's weight of 600 plus the composition bonus for a two-character head, 808 in all.
  EXPECT_EQ(composed->score, 600 + 48 + 160);
}

TEST(DisplayParticleTails, NothingOnLaterPagesForOtherKeysOrWhenTheWholeQueryIsAnEntry) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t page;
    bool whole_entry;
    bool composed;
  };
  // The fourth case differs from the third in its particle: only a still composes beside an exact
  // entry of the whole query.
  const Case cases[] = {
      {"the first page", u"xihuanle", 0, false, true},
      {"a later page", u"xihuanle", 1, false, false},
      {"an exact entry of the whole query", u"xihuanle", 0, true, false},
      {"the particle a composes even then", u"xiexiea", 0, true, true},
      {"not full pinyin", u"xihuanl", 0, false, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 600)};
    f.p().m_exact[u"xiexie"] = {weighted_rule(u"谢谢", 600)};
    if (c.whole_entry) f.p().m_exact[c.key] = {weighted_rule(u"洗欢乐", 600)};
    // The list starts with one row, so a size of 2 means that one composition was added and 1
    // means none.
    f.query(c.key, {rule_candidate(u"洗", 5, u"huan")});
    f.e().paging.m_page_index = c.page;
    ensure_particle_tail_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().size(), c.composed ? 2u : 1u) << c.note;
  }
}

TEST(DisplayParticleTails, AHaoAfterDeComposesOnlyHeadsEndingInDe) {
  TkxDisplayFixture f(false);
  // 简单 is heavier but does not end in 得, so weight cannot bring it in and 见得好 stands alone.
  f.p().m_exact[u"jiande"] = {weighted_rule(u"见得", 300), weighted_rule(u"简单", 900)};
  f.query(u"jiandehao");
  ensure_particle_tail_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"见得好"}));
}

}  // namespace
}  // namespace kx
