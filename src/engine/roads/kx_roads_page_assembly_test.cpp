#include "engine/roads/kx_roads_page_assembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

using testing::rule_candidate;

TEST(PageAssembly, TheTableReadsInThePageOrder) {
  std::size_t count = 0;
  const TkxPageStep* steps = page_steps(count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(steps[i].name);
  // The display stages edit the list before anything reads it; the long-pool
  // step reads the exact full entries and works on the cut window; the store
  // comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"display", "exactfull", "window", "longpool", "store"}));
}

TEST(PageAssembly, TheWindowOfThePageIsStoredWithItsRows) {
  testing::TkxScoringFixture f;
  f.e().composition.m_composition_text = u"nihao";
  f.lookup(u"nihao", 2);
  for (int i = 0; i < 5; ++i) f.e().candidates.m_candidates.push_back(rule_candidate(std::u16string(1, char16_t(u'甲' + i)), 100 - i));
  struct Case {
    std::int32_t page_index;
    TkxIntArray rows;
  };
  const Case cases[] = {{0, {0, 1, 2}}, {1, {3, 4}}, {2, {}}};
  for (const Case& c : cases) {
    f.e().visible.m_visible_candidates_cache_valid = false;
    f.e().paging.m_page_index = c.page_index;
    TkxDisplayStageContext frame;
    frame.page_size = 3;
    prepare_display_query(f.e(), frame);
    assemble_visible_page(f.e(), frame);
    EXPECT_EQ(frame.page_sources, c.rows) << c.page_index;
    ASSERT_EQ(frame.page.size(), c.rows.size()) << c.page_index;
    // An empty page leaves the visible cache as it was.
    EXPECT_EQ(f.e().visible.m_visible_candidates_cache_valid, !c.rows.empty()) << c.page_index;
    if (c.rows.empty()) continue;
    EXPECT_EQ(f.e().visible.m_visible_candidate_source_indices_cache, c.rows) << c.page_index;
    EXPECT_EQ(f.e().visible.m_visible_candidates_cache_page_index, c.page_index);
  }
}

}  // namespace
}  // namespace kx
