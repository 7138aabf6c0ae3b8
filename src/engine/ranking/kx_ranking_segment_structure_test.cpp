/*
 * Checks the structure scores as exact numbers and the three row 0 passes at the edges of their
 * margins. A test puts its dictionary entries into the fixture, then loads key, rows and stored
 * segment paths with query, and only then scores a row or runs a pass on the frame that query
 * filled. Paths are matched to rows by index, so a path list has to follow the order of the rows.
 * Results are read back from the fixture's texts and, where a row moved, from its paths.
 */
#include "engine/ranking/kx_ranking_segment_structure.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// No dictionary entry is set here, so the numbers come from the shape of the path alone. Four lone
// characters give -2600 - 14400 = -17000, while two plain words give 1440.
TEST(DisplaySegmentStructure, LoneCharactersCostUnlessTheyAreFunctionCharacters) {
  TkxDisplayFixture f(false);
  f.query(u"shanshuihuaniao");
  ASSERT_EQ(f.frame.syllable_count, 4);
  const auto score = [&](const std::u16string& text, const std::u16string& path) {
    return segment_structure_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(text, 1), path);
  };
  // -2600 for each lone character, -2200 more after another one.
  EXPECT_EQ(score(u"山水花鸟", seg_path({u"山", u"水", u"花", u"鸟"})), -2600 - 3 * (2600 + 2200));
  // 不 earns 240 instead of costing 2600, but 水 behind it still pays the extra 2200: a function
  // character counts as a lone neighbour for the next one. The sum is 240 - 14400 = -14160.
  EXPECT_EQ(score(u"不水花鸟", seg_path({u"不", u"水", u"花", u"鸟"})), 240 - 3 * (2600 + 2200));
  // A word of two characters nothing contradicts: 360 * 2 + 900 - 900.
  EXPECT_EQ(score(u"山水花鸟", seg_path({u"山水", u"花鸟"})), 2 * 720);
  // A row that does not qualify.
  EXPECT_EQ(score(u"山水花鸟", u"山水花鸟"), -536870912);
  // The path spells only three of the four characters, so it does not cover the row.
  EXPECT_EQ(score(u"山水花鸟", seg_path({u"山水", u"花"})), -536870912);
  // Here the path does cover the text; the row itself fails, with three characters for four
  // syllables.
  EXPECT_EQ(segment_structure_score(TkxPassReach(f.e()).ranking_services(), f.frame,
                                    rule_candidate(u"山水花", 1, u"niao"), seg_path({u"山水", u"花"})),
            -536870912);
}

// Only the difference of two scores is checked, so what 花鸟 adds to both rows cancels out. What
// remains is 3840 for the exact word plus 5600 for the contradicted one, 9440 in all.
TEST(DisplaySegmentStructure, AnExactWordBeatsAContradictedOne) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shanshui"] = {weighted_rule(u"山水", 500)};
  f.query(u"shanshuihuaniao");
  const auto score = [&](const std::u16string& text) {
    // Cutting at index 2 splits after two characters because each of these characters is a single
    // UTF-16 unit.
    return segment_structure_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(text, 1),
                                   seg_path({text.substr(0, 2), text.substr(2)}));
  };
  // 山水 exact: +(520 * 2 + 2800); 山睡 where the span has another word:
  // -(700 * 2 + 4200), and its boundary window 睡花 is no contradiction.
  EXPECT_EQ(score(u"山水花鸟") - score(u"山睡花鸟"), (520 * 2 + 2800) + (700 * 2 + 4200) - 0);
}

// Puts the alternative exactly at index at, which must be 1 or more. For at = 5 the list is the
// top, four fillers and the alternative; for at = 1 there is no filler.
TkxCandidateList one_word_top_and(std::int32_t alternative_score, std::int32_t at) {
  TkxCandidateList list = {rule_candidate(u"山水花鸟", 1000)};
  while (static_cast<std::int32_t>(list.size()) < at) list.push_back(rule_candidate(u"山", 1, u"shuihuaniao"));
  list.push_back(rule_candidate(u"山水画鸟", alternative_score));
  return list;
}

TEST(DisplaySegmentStructure, AOneSegmentTopGivesWayToAStrongerSegmentedRow) {
  struct Case {
    const char* note;
    std::int32_t score, at;
    bool exact_top;
    bool moved;
  };
  // The top scores 1000, so 2024 is the lowest alternative score that wins, and row 5 is the last
  // one looked at. In the last case the score would be enough, but an exact top does not yield to
  // a row that is not exact.
  const Case cases[] = {
      {"1024 above the top", 2024, 1, false, true},
      {"1023 above the top", 2023, 1, false, false},
      {"at row 5", 2024, 5, false, true},
      {"at row 6", 2024, 6, false, false},
      {"an exact top against a row that is not", 2024, 1, true, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // An entry under the whole key is what turns the top into an exact one; the alternative's text
    // is not entered.
    if (c.exact_top) f.p().m_exact[u"shanshuihuaniao"] = {weighted_rule(u"山水花鸟", 100)};
    // The fillers keep empty paths; only the top and the alternative have one.
    TkxStringArray paths(static_cast<std::size_t>(c.at + 1));
    paths[0] = u"山水花鸟";
    paths[static_cast<std::size_t>(c.at)] = seg_path({u"山水", u"画鸟"});
    f.query(u"shanshuihuaniao", one_word_top_and(c.score, c.at), paths);
    promote_better_segmented_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.moved ? u"山水画鸟" : u"山水花鸟") << c.note;
    if (c.moved) {
      // The path has to move together with its row, or later steps would read the wrong segments
      // for row 0.
      EXPECT_EQ(f.paths().front(), seg_path({u"山水", u"画鸟"})) << c.note;
    }
  }
}

TEST(DisplaySegmentStructure, ATopWhoseBoundaryCutsAStrongWordIsReplaced) {
  // The penalties are the same in each round, 16800 against 0, so only the score gap decides. A
  // row 20000 behind still takes over, one 20001 behind does not.
  for (std::int32_t lead : {0, -20000, -20001}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"zhongguoren"] = {weighted_rule(u"中国人", 800)};
    f.query(u"zhongguorenmin", {rule_candidate(u"钟国人民", 50000), rule_candidate(u"中国人民", 50000 + lead)},
            {seg_path({u"钟", u"国人民"}), seg_path({u"中国", u"人民"})});
    // 钟国人 crosses the boundary where the three syllables have a word.
    ASSERT_EQ(segment_crossing_penalty(TkxPassReach(f.e()).ranking_services(), f.frame,
                                       f.e().candidates.m_candidates[0], f.paths()[0]),
              2600 * 3 + 9000);
    // In this row the same three-syllable window reads 中国人, the entry itself, so the boundary
    // after 中国 costs nothing.
    ASSERT_EQ(segment_crossing_penalty(TkxPassReach(f.e()).ranking_services(), f.frame,
                                       f.e().candidates.m_candidates[1], f.paths()[1]),
              0);
    replace_badly_segmented_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), lead >= -20000 ? u"中国人民" : u"钟国人民") << lead;
  }
  // Stored paths only: without them nothing is judged.
  TkxDisplayFixture f(false);
  f.p().m_exact[u"zhongguoren"] = {weighted_rule(u"中国人", 800)};
  f.query(u"zhongguorenmin", {rule_candidate(u"钟国人民", 50000), rule_candidate(u"中国人民", 50000)});
  replace_badly_segmented_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"钟国人民");
}

TEST(DisplaySegmentStructure, SevenSyllablesLetTheHeaviestMultiSegmentRowLead) {
  struct Case {
    const char* note;
    TkxCandidate row;
    std::u16string path;
    bool moved;
  };
  const std::u16string two = seg_path({u"我喜欢", u"吃饭睡觉"});
  // The top weighs 100, so 229 is the first weight more than 128 above it. The third row shows
  // that a high score does not stand in for a dictionary weight, the fourth that a high weight
  // does not help a one-segment path.
  const Case cases[] = {
      {"129 above the top", weighted_rule(u"我喜欢吃饭睡叫", 229), two, true},
      {"128 above the top", weighted_rule(u"我喜欢吃饭睡叫", 228), two, false},
      {"no dictionary weight", rule_candidate(u"我喜欢吃饭睡叫", 5000), two, false},
      {"a one-segment stored path", weighted_rule(u"我喜欢吃饭睡叫", 5000), u"我喜欢吃饭睡叫", false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(u"woxihuanchifanshuijiao", {weighted_rule(u"我喜欢吃饭睡觉", 100), c.row}, {u"我喜欢吃饭睡觉", c.path});
    ASSERT_EQ(f.frame.syllable_count, 7);
    promote_dict_weighted_multi_segment_long_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.moved ? u"我喜欢吃饭睡叫" : u"我喜欢吃饭睡觉") << c.note;
  }
}

}  // namespace
}  // namespace kx
