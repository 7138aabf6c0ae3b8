/*
 * Runs the three-syllable filter on small lists and checks which rows are left. Entries, choices
 * and paths are set before the filter runs, and a one-character row is added where a test has only
 * one row to judge, since the filter leaves lists of fewer than two rows alone.
 */
#include "engine/ranking/kx_ranking_self_composed.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplaySelfComposed, CompositionsWithoutEvidenceOfTheirOwnGo) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate row;
    std::u16string path;
    bool base_entry;
    bool kept;
  };
  const Case cases[] = {
      {"a path that does not spell the text", u"shiyanshi", rule_candidate(u"实验室", 1), seg_path({u"实验", u"是"}),
       true, false},
      {"a character and a word", u"shiyanshi", rule_candidate(u"是验室", 1), seg_path({u"是", u"验室"}), false, false},
      {"a character and a word that is a base entry", u"shiyanshi", rule_candidate(u"是验室", 1),
       seg_path({u"是", u"验室"}), true, true},
      {"a pronoun before a strong word", u"woaini", rule_candidate(u"我爱你", 1), seg_path({u"我", u"爱你"}), false,
       true},
      {"a word and a plain character", u"shiyanshi", rule_candidate(u"实验室", 1), seg_path({u"实验", u"室"}), false,
       false},
      {"a word and a grammar character", u"shiyanle", rule_candidate(u"实验了", 1), seg_path({u"实验", u"了"}), false,
       true},
      {"a last pair that is an exact word", u"woaini", rule_candidate(u"握爱你", 1), u"握爱你", false, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(true);
    // 500 is just enough for the pronoun case, where 爱你 keeps 我爱你; in the last case the same entry
    // makes 握爱你 go.
    f.p().m_exact[u"aini"] = {weighted_rule(u"爱你", 500)};
    if (c.base_entry) f.base(c.key, {c.row.text});
    // The filler 甲 has one character and is never examined, so two rows left means the tested row
    // was kept.
    f.query(c.key, {c.row, rule_candidate(u"甲", 1, u"x")}, {c.path});
    ASSERT_EQ(f.frame.syllable_count, 3) << c.note;
    drop_self_composed_three_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().size(), c.kept ? 2u : 1u) << c.note;
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, c.kept ? u"" : u" disp_selfdrop=[n=1]") << c.note;
  }
}

TEST(DisplaySelfComposed, AStrongerHeadWordBeforeAGrammarCharacterDropsTheRow) {
  struct Case {
    std::int32_t other_weight;
    bool kept;
  };
  // 事严 weighs 1000, so 实验 drops the row from 1240 on. The path has one segment and 严了 is no entry,
  // so no other rule interferes.
  for (const Case& c : {Case{1240, false}, Case{1239, true}}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"事严", 1000), weighted_rule(u"实验", c.other_weight)};
    f.query(u"shiyanle", {rule_candidate(u"事严了", 1), rule_candidate(u"甲", 1, u"x")}, {u"事严了"});
    drop_self_composed_three_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().size(), c.kept ? 2u : 1u) << c.other_weight;
  }
}

TEST(DisplaySelfComposed, ChoicesAndConfirmedUserRowsAlwaysStay) {
  TkxDisplayFixture f(false);
  f.p().m_latest_choice[u"shiyanshi"] = u"实验室";
  // Both paths would condemn their rows: the first does not spell its text, the second is a
  // character and a word.
  f.query(u"shiyanshi", {rule_candidate(u"实验室", 1), user_candidate(u"是验室", 1)},
          {seg_path({u"实验", u"是"}), seg_path({u"是", u"验室"})});
  f.e().confirmed.m_confirmed_text = u"我";
  drop_self_composed_three_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验室", u"是验室"}));
  // Without confirmed text the user row loses its protection and goes; the chosen row does not
  // depend on it.
  f.e().confirmed.m_confirmed_text.clear();
  drop_self_composed_three_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验室"}));
}

}  // namespace
}  // namespace kx
