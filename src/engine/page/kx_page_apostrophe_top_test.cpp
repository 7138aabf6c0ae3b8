/*
 * Tests how a key typed with apostrophes gets its head partial to the top of the ranked list and
 * the page. The fixture types the key and adds rows with their segment paths; page_row then copies
 * chosen rows onto the page with their indexes. After ensure_apostrophe_split_top has run, the
 * tests compare both lists and check that every source still names the row with its text. The
 * provider's tables decide whether a head is backed or can be built.
 */
#include "engine/page/kx_page_apostrophe_top.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_rows.h"

namespace kx {
namespace {

struct TApostropheFixture : testing::TkxScoringFixture {
  // The display text must keep the apostrophes, because the pieces and the typed span of a head
  // are both read from it.
  explicit TApostropheFixture(const std::u16string& typed = u"xi'an'shi") {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = typed;
    e().composition.m_composition_display_text = typed;
    lookup(typed, 3);
    prepare_display_query(TkxPassReach(e()).ranking_services(), frame);
  }
  void row(const TkxCandidate& c, const std::u16string& path = {}) { testing::add_list_row(e(), c, path); }
  // Copies the row as it stands now, so it belongs after the row calls and before the call under
  // test.
  void page_row(std::int32_t index) {
    frame.page.push_back(e().candidates.m_candidates[static_cast<std::size_t>(index)]);
    frame.page_sources.push_back(index);
  }
  // Every page entry that names a row names the row holding its text.
  void expect_sources_name_their_rows() {
    ASSERT_EQ(frame.page.size(), frame.page_sources.size());
    for (std::size_t i = 0; i < frame.page.size(); ++i) {
      const std::int32_t s = frame.page_sources[i];
      // A negative source names no row, so there is nothing to compare.
      if (s < 0) continue;
      ASSERT_LT(static_cast<std::size_t>(s), e().candidates.m_candidates.size());
      EXPECT_EQ(e().candidates.m_candidates[static_cast<std::size_t>(s)].text, frame.page[i].text) << i;
    }
  }
  TkxPageFrame frame;
};

TEST(PageApostropheTop, TheBackedHeadMovesToTheTopAndTheSourcesFollowTheRows) {
  TApostropheFixture f;
  // Backs 西安 for xian, so row 2 is the head to move; 先 in row 1 has the same comment but no such
  // entry.
  f.provider->m_base_entries.insert(join_key({u"xian", u"西安"}));
  f.row(rule_candidate(u"西安市", 900), testing::seg_path({u"西安", u"市"}));
  f.row(rule_candidate(u"先", 800, u"shi"));
  f.row(rule_candidate(u"西安", 700, u"shi"), testing::seg_path({u"西", u"安"}));
  f.page_row(0);
  f.page_row(1);
  f.page_row(2);
  ensure_apostrophe_split_top(TkxPassReach(f.e()).page_services(), f.frame);
  // Row 2 moves to the front and the two rows before it go down by one. Their paths go with them,
  // while the path that 西安 had is dropped.
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"西安", u"西安市", u"先"}));
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths,
            (TkxStringArray{u"", testing::seg_path({u"西安", u"市"}), u""}));
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"西安", u"西安市", u"先"}));
  // The top names row 0, where it stands now, not row 2 (先 since the move).
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1, 2}));
  f.expect_sources_name_their_rows();
}

TEST(PageApostropheTop, ABuiltHeadIsInsertedAndAFullPageLosesItsLast) {
  TApostropheFixture f;
  // No listed row can serve as the head, so it is built from the entry stored under the span as
  // typed.
  f.provider->m_exact[u"xi'an"] = {weighted_rule(u"西安", 600)};
  for (int i = 0; i < 9; ++i) {
    f.row(rule_candidate(std::u16string(u"第") + char16_t(u'一' + i), 900 - i));
    f.page_row(i);
  }
  ensure_apostrophe_split_top(TkxPassReach(f.e()).page_services(), f.frame);
  ASSERT_EQ(f.frame.page.size(), 9u);
  EXPECT_EQ(f.frame.page[0].text, u"西安");
  EXPECT_EQ(f.frame.page[0].comment, u"shi");
  // The list grows to ten rows and the page stays at nine. Its last entry is now row 8, which was
  // row 7 before; the former row 8 is row 9 and off the page.
  EXPECT_EQ(f.frame.page[8].text, f.e().candidates.m_candidates[8].text);
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 10u);
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths.size(), 10u);
  f.expect_sources_name_their_rows();
}

TEST(PageApostropheTop, TheRememberedPartialTopComesBeforeABuiltHead) {
  TApostropheFixture f;
  // A head could be built from this entry, so 喜庵 on top shows that the remembered partial is taken
  // first.
  f.provider->m_exact[u"xi'an"] = {weighted_rule(u"西安", 600)};
  f.row(rule_candidate(u"西安市", 900));
  f.page_row(0);
  // The list's partial top before the display stages ran; nothing backs it,
  // and it still leads both lists.
  f.frame.has_apostrophe_partial_top = true;
  f.frame.apostrophe_partial_top = rule_candidate(u"喜庵", 500, u"shi");
  ensure_apostrophe_split_top(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"喜庵", u"西安市"}));
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"喜庵", u"西安市"}));
  EXPECT_EQ(f.frame.page[0].comment, u"shi");
  f.expect_sources_name_their_rows();
}

TEST(PageApostropheTop, HeadsAreTriedFromTheLongest) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    std::u16string comment;
  };
  const Case cases[] = {
      {"three pieces", u"xi'an'shi", u"西安市", u"jie"},
      {"two pieces", u"xi'an", u"西安", u"shijie"},
  };
  for (const Case& c : cases) {
    // The head span is cut from the engine's display text, so the fixture has to hold the same key
    // that is parsed into pieces below.
    TApostropheFixture f(u"xi'an'shi'jie");
    // Each case stores one key only. With just xi'an stored, the try with three pieces finds
    // nothing and the next one with two succeeds, leaving shi and jie joined as the comment.
    f.provider->m_exact[c.key] = {weighted_rule(c.text, 600)};
    TkxCandidate head;
    const TkxPinyinParseResult pieces =
        parse_apostrophe_segmented_query(TkxPassReach(f.e()).ranking_services(), u"xi'an'shi'jie");
    ASSERT_TRUE(build_apostrophe_head_partial(TkxPassReach(f.e()).page_services(), pieces, head)) << c.note;
    EXPECT_EQ(head.text, c.text) << c.note;
    EXPECT_EQ(head.comment, c.comment) << c.note;
  }
}

TEST(PageApostropheTop, FewerThanThreePiecesOrALaterPageAreLeftAlone) {
  struct Case {
    const char* note;
    std::u16string typed;
    std::int32_t page_index;
  };
  // Each case meets a different early return: xi'an has an apostrophe but only two pieces, while
  // xi'an'shi has enough pieces but is on page 1.
  const Case cases[] = {{"two pieces", u"xi'an", 0}, {"page 1", u"xi'an'shi", 1}};
  for (const Case& c : cases) {
    TApostropheFixture f(c.typed);
    // With this entry 西安 is available as a head, so an unchanged list is not merely due to a lack
    // of entries.
    f.provider->m_exact[u"xi'an"] = {weighted_rule(u"西安", 600)};
    f.e().paging.m_page_index = c.page_index;
    f.row(rule_candidate(u"先", 800, u"an"));
    f.page_row(0);
    ensure_apostrophe_split_top(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"先"})) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates.size(), 1u) << c.note;
  }
}

}  // namespace
}  // namespace kx
