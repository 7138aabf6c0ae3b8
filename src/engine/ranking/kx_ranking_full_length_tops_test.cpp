/*
 * Runs each full-length pass on a small hand-made list and checks the resulting order or row set.
 * The fixture's provider serves the exact entries and latest choices that a case stores, and
 * query() sets up the frame, rows and optional segment paths. Cases come in near-identical pairs,
 * so that a single changed condition explains the different result.
 */
#include "engine/ranking/kx_ranking_full_length_tops.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayFullLengthTops, FiveSyllablesKeepTwoFullLengthRows) {
  for (bool debug : {false, true}) {
    TkxDisplayFixture f(debug);
    // Six complete rows are mixed with two partial ones, 我 and 我们, whose comment holds the
    // remaining input. The first two complete rows and both partial rows must survive in order.
    f.query(u"womenyiqizou", {rule_candidate(u"我们一起走", 900), rule_candidate(u"我", 1, u"menyiqizou"),
                              rule_candidate(u"我们一齐走", 800), rule_candidate(u"我们一气走", 700),
                              rule_candidate(u"我们", 1, u"yiqizou"), rule_candidate(u"我门一起走", 600),
                              rule_candidate(u"我们意气走", 500), rule_candidate(u"我们一起揍", 400)});
    // Emptied after the setup, so the comparison below sees just what the trimming pass writes.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    trim_extra_full_length_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (Texts{u"我们一起走", u"我", u"我们一齐走", u"我们"}));
    // Eight rows with four removed leave four, so the 4 in the note equals both counts. With debug
    // off, nothing may be written.
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, debug ? u" disp_fulltrim=[n=4]" : u"") << debug;
  }
  // Four syllables keep every row.
  TkxDisplayFixture f(false);
  f.query(u"womenyiqi",
          {rule_candidate(u"我们一起", 900), rule_candidate(u"我们一齐", 800), rule_candidate(u"我们一气", 700)});
  trim_extra_full_length_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().size(), 3u);
}

// The third case shares its path with the first; only the stored latest choice protects its top.
TEST(DisplayFullLengthTops, AOneSegmentTopGivesWayToTheBestSegmentedRow) {
  struct Case {
    const char* note;
    std::u16string top_path;
    bool chosen_before;
    bool replaced;
  };
  const Case cases[] = {
      {"a one-segment top", u"我们一起走", false, true},
      {"a two-segment top", seg_path({u"我们", u"一起走"}), false, false},
      {"the user's latest choice", u"我们一起走", true, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    if (c.chosen_before) f.p().m_latest_choice[u"womenyiqizou"] = u"我们一起走";
    f.query(
        u"womenyiqizou",
        {rule_candidate(u"我们一起走", 900), rule_candidate(u"我们一齐走", 800), rule_candidate(u"我们一气走", 850)},
        {c.top_path, seg_path({u"我们", u"一齐", u"走"}), seg_path({u"我们", u"一气", u"走"})});
    replace_poorly_structured_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    // The winner is the third row: 850 beats the 800 of the row above it, although both are below
    // the top's 900.
    EXPECT_EQ(f.texts().front(), c.replaced ? u"我们一气走" : u"我们一起走") << c.note;
  }
}

TEST(DisplayFullLengthTops, ALongTopGivesWayOnlyToMoreThanTwoWordSegments) {
  for (std::int32_t words : {2, 3}) {
    TkxDisplayFixture f(false);
    // The first path has three multi-character segments. The second splits 吃饭 into single
    // characters and has two, which misses the minimum of three.
    const std::u16string path =
        words == 3 ? seg_path({u"我们", u"喜欢", u"吃饭", u"了"}) : seg_path({u"我们", u"喜欢", u"吃", u"饭", u"了"});
    // The challenger is built as a weighted row because the long pass skips rows without a
    // dictionary weight.
    f.query(u"womenxihuanchifanle", {rule_candidate(u"我们喜欢吃饭了", 900), weighted_rule(u"我们喜欢吃反了", 50, 100)},
            {u"我们喜欢吃饭了", path});
    // Guards the setup: with fewer than six syllables the pass would return at once, and the
    // two-word case would pass without testing anything.
    ASSERT_EQ(f.frame.syllable_count, 7);
    replace_poorly_structured_long_top_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), words == 3 ? u"我们喜欢吃反了" : u"我们喜欢吃饭了") << words;
  }
}

TEST(DisplayFullLengthTops, UnbackedFourSyllableRowsWithAnUnattestedBoundaryAreDropped) {
  TkxDisplayFixture f(false);
  // Gives the syllable pair "tianjian" a two-character word. Without it, no boundary after 天 could
  // count as unattested and the first row would stay.
  f.p().m_exact[u"tianjian"] = {weighted_rule(u"添件", 500)};
  // Just one row has nothing to save it. The others differ in their ending, their source, their
  // completeness or their first pair.
  f.query(u"tianjianmingde",
          {rule_candidate(u"天剑明得", 900), rule_candidate(u"天剑明的", 800), user_candidate(u"天剑名得", 700),
           rule_candidate(u"天", 1, u"jianmingde"), rule_candidate(u"添件明得", 600)},
          {seg_path({u"天", u"剑明得"}), seg_path({u"天", u"剑明的"}), seg_path({u"天", u"剑名得"}), u"",
           seg_path({u"添件", u"明得"})});
  drop_unbacked_four_five_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 天剑 is no word where the two syllables have one; a text ending in 的
  // for de, a user word and a row whose pair is the word stay.
  EXPECT_EQ(f.texts(), (Texts{u"天剑明的", u"天剑名得", u"天", u"添件明得"}));
}

TEST(DisplayFullLengthTops, AnUnbackedTopGivesWayToAnExactBackedRow) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyanshi"] = {weighted_rule(u"实验室", 500)};
  // Row 1, 试验室, is not among the exact entries, so the scan must pass over it and lift row 2.
  f.query(u"shiyanshi", {rule_candidate(u"事业室", 900), rule_candidate(u"试验室", 800), weighted_rule(u"实验室", 500)},
          {u"事业室", u"试验室", u"实验室"});
  promote_exact_backed_over_unbacked_top(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"实验室");
  // A top that is an exact entry of the key, though weakly weighted, stays.
  TkxDisplayFixture g(false);
  // Here the top's text is itself listed for the key. Its weight of 100 against 500 must not
  // matter, since weights are not compared for a top of this kind.
  g.p().m_exact[u"shiyanshi"] = {weighted_rule(u"事业室", 100), weighted_rule(u"实验室", 500)};
  g.query(u"shiyanshi", {rule_candidate(u"事业室", 900), weighted_rule(u"实验室", 500)}, {u"事业室", u"实验室"});
  promote_exact_backed_over_unbacked_top(TkxPassReach(g.e()).ranking_services(), g.frame);
  EXPECT_EQ(g.texts().front(), u"事业室");
}

}  // namespace
}  // namespace kx
