/*
 * Runs the three placements on small hand-built pages. Each test fills the candidate list first
 * and then cuts the page out of it by rows, so page_sources holds indices into that list. The
 * placement works through page services built on the same engine state, and the checks read back
 * the page texts, their source indices and, where a reading is new, the grown list.
 */
#include "engine/page/kx_page_placements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

struct TPlacementFixture : testing::TkxPageFrameFixture {
  using TkxPageFrameFixture::TkxPageFrameFixture;
  // Replaces the whole list, so it has to run before page_of_rows, whose entries and source
  // indices come from these rows.
  void rows(const TkxCandidateList& list) { e().candidates.m_candidates = list; }
};

TEST(PagePlacements, TheFixedTopTextGoesFirstWhenTheListHoldsItComplete) {
  // shi has the fixed top 是.
  struct Case {
    const char* note;
    TkxCandidateList rows;
    std::vector<std::u16string> page;
    bool changed;
  };
  // In the last case 是 is on the page but carries the comment x, so it is not complete and must
  // not move although its text matches.
  const Case cases[] = {
      {"placed from further down",
       {rule_candidate(u"时", 9), rule_candidate(u"事", 8), rule_candidate(u"是", 7)},
       {u"是", u"时", u"事"},
       true},
      {"already first", {rule_candidate(u"是", 9), rule_candidate(u"时", 8)}, {u"是", u"时"}, false},
      {"only a partial", {rule_candidate(u"时", 9), rule_candidate(u"是", 8, u"x")}, {u"时", u"是"}, false},
  };
  for (const Case& c : cases) {
    TPlacementFixture f(u"shi", 1, 3);
    f.rows(c.rows);
    // The page size is 3, and the two-row cases give a page of two.
    f.page_of_rows(0, std::min<std::size_t>(c.rows.size(), 3));
    place_fixed_top_text(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.page_texts(), c.page) << c.note;
    EXPECT_EQ(f.frame.page_changed, c.changed) << c.note;
  }
}

TEST(PagePlacements, WholeKeyReadingsTakeTheLastSlot) {
  TPlacementFixture f(u"nihao", 2, 5);
  f.rows({rule_candidate(u"甲", 9), rule_candidate(u"乙", 8), rule_candidate(u"丙", 7), rule_candidate(u"丁", 6),
          rule_candidate(u"戊", 5), rule_candidate(u"你好", 4)});
  f.page_of_rows(0, 5);
  // 你好 is also row 5 of the list, just below the page, so a source index of 5 shows that the row
  // was reused and nothing was appended.
  f.e().candidates.m_whole_key_readings = {rule_candidate(u"你好", 1)};
  keep_whole_key_readings_visible(TkxPassReach(f.e()).page_services(), f.frame);
  // A full page: the reading (from its row) takes the fifth slot.
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"甲", u"乙", u"丙", u"丁", u"你好"}));
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1, 2, 3, 5}));

  // A page of 3 of 5: two readings, one missing from the list, take slots 4
  // and 5; the missing one is appended to the list.
  TPlacementFixture g(u"nihao", 2, 5);
  g.rows({rule_candidate(u"甲", 9), rule_candidate(u"乙", 8), rule_candidate(u"丙", 7), rule_candidate(u"拟好", 4)});
  g.page_of_rows(0, 3);
  // 拟好 is row 3, outside the page of rows 0 to 2, while 泥好 is in no row and gets the new index 4.
  g.e().candidates.m_whole_key_readings = {rule_candidate(u"拟好", 1), rule_candidate(u"泥好", 1)};
  keep_whole_key_readings_visible(TkxPassReach(g.e()).page_services(), g.frame);
  EXPECT_EQ(g.page_texts(), (std::vector<std::u16string>{u"甲", u"乙", u"丙", u"拟好", u"泥好"}));
  EXPECT_EQ(g.frame.page_sources, (TkxIntArray{0, 1, 2, 3, 4}));
  ASSERT_EQ(g.e().candidates.m_candidates.size(), 5u);
  EXPECT_EQ(g.e().candidates.m_candidates[4].text, u"泥好");
}

TEST(PagePlacements, TheSplitSyllableWordNeedsAPlainSingleSyllable) {
  for (bool confirmed : {false, true}) {
    TPlacementFixture f(u"xian", 1, 5);
    f.rows({rule_candidate(u"先", 9), rule_candidate(u"现", 8)});
    f.page_of_rows(0, 2);
    f.e().candidates.m_split_syllable_word = {rule_candidate(u"西安", 1)};
    f.e().candidates.m_split_syllable_word_key = u"xian";
    if (confirmed) f.e().confirmed.m_confirmed_text = u"我";
    keep_split_syllable_word_visible(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.page_texts(), confirmed ? (std::vector<std::u16string>{u"先", u"现"})
                                        : (std::vector<std::u16string>{u"先", u"现", u"西安"}))
        << confirmed;
    // The source indices must stay parallel to the page in both runs: three of each with 西安 added,
    // two of each without it.
    EXPECT_EQ(f.frame.page_sources.size(), f.frame.page.size());
  }
}

}  // namespace
}  // namespace kx
