/*
 * Checks what the last pool passes do to the page and to the stored long pool. A test fills the
 * list and the frame, runs one pass through the page services and compares source indices, where a
 * number names a list row and -1 an entry that has no row. Where a stored pool is expected, it is
 * matched against the page size the frame was given, because the pool is signed for that size.
 */
#include "engine/page/kx_page_full_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"
#include "input/kx_quick_input.h"

namespace kx {
namespace {

// Two-syllable rows: nothing the admission tests refuse.
struct TFullPoolFixture : testing::TkxPageFrameFixture {
  TFullPoolFixture(std::int32_t rows, std::int32_t page_size) : TkxPageFrameFixture(u"nihao", 2, page_size) {
    // Scores fall by one per row, so list order is also score order, and the first characters are
    // consecutive code points, so no two rows can pass for duplicates.
    for (std::int32_t i = 0; i < rows; ++i)
      e().candidates.m_candidates.push_back(rule_candidate(std::u16string(1, char16_t(u'甲' + i)) + u"好", 100 - i));
  }
  // The split-particle choice rejected these texts for the key.
  void reject(std::initializer_list<std::u16string> texts) {
    // The query is the fixture's own key, since a rejection counts for the display key it was made
    // for.
    e().last_lookup.m_split_particle_query = u"nihao";
    e().last_lookup.m_split_particle_rejected = texts;
  }
  const TkxCandidateList& pool() { return e().visible.m_long_visible_candidate_pool_cache; }
  std::u16string row(std::int32_t i) { return e().candidates.m_candidates[static_cast<std::size_t>(i)].text; }
};

TEST(PageFullPool, WithoutRejectedEntriesNothingChanges) {
  TFullPoolFixture f(6, 3);
  f.page_of_rows(0, 3);
  drop_rejected_visible_entries(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 1, 2}));
  // The cache must stay untouched too: a pass with nothing to drop has no new pool to offer for
  // paging.
  EXPECT_FALSE(f.e().visible.m_long_visible_candidate_pool_cache_valid);
}

TEST(PageFullPool, AFirstPageThatLostAnEntryIsRefilledFromTheList) {
  TFullPoolFixture f(6, 3);
  f.page_of_rows(0, 3);
  f.reject({f.row(1)});
  drop_rejected_visible_entries(TkxPassReach(f.e()).page_services(), f.frame);
  // Row 1 is gone and row 3, the next row not yet shown, closes the gap, so the page still holds
  // three entries.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, 2, 3}));
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{f.row(0), f.row(2), f.row(3)}));
}

TEST(PageFullPool, ARejectedEntryLeavesTheStoredPoolAndTheLaterPageMovesUp) {
  TFullPoolFixture f(8, 3);
  TkxCandidateList pool(f.e().candidates.m_candidates.begin(), f.e().candidates.m_candidates.end());
  TkxIntArray sources{0, 1, 2, 3, 4, 5, 6, 7};
  store_long_visible_pool(TkxPassReach(f.e()).page_services(), 3, pool, sources);
  // Page 1 of size 3 shows rows 3, 4 and 5. The rejected row 1 is not among them, so a change of
  // this page can come just from the stored pool getting shorter.
  f.e().paging.m_page_index = 1;
  f.page_of_rows(3, 3);
  f.reject({f.row(1)});
  drop_rejected_visible_entries(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(f.e().visible.m_long_visible_candidate_pool_source_indices_cache, (TkxIntArray{0, 2, 3, 4, 5, 6, 7}));
  // Positions 3 to 5 of the shortened pool hold rows 4, 5 and 6; row 3 now ends the page before.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{4, 5, 6}));
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 3));
}

TEST(PageFullPool, TheFirstPageAndTheRestBecomeThePool) {
  // A full first page: the pool is the page, then every other row.
  TFullPoolFixture f(10, 3);
  f.page_of_rows(0, 3);
  // Entry and source are swapped together because the two lists are parallel. The page order 2, 1,
  // 0 differs from the list order, which shows below that the pool starts with the page as it
  // stands.
  std::swap(f.frame.page[0], f.frame.page[2]);
  std::swap(f.frame.page_sources[0], f.frame.page_sources[2]);
  build_full_visible_pool(TkxPassReach(f.e()).page_services(), f.frame);
  ASSERT_TRUE(long_visible_pool_cache_matches(f.e(), 3));
  EXPECT_EQ(f.e().visible.m_long_visible_candidate_pool_source_indices_cache,
            (TkxIntArray{2, 1, 0, 3, 4, 5, 6, 7, 8, 9}));

  // A short page (3 of 5) that the pool would outgrow is not stored, unless
  // a date alias is shown.
  for (bool date : {false, true}) {
    TFullPoolFixture g(10, 5);
    g.page_of_rows(0, 3);
    // Both rounds use the same rows and page, so the quick-input kind alone decides the result.
    if (date) g.e().m_quick_input.kind = qik_date_alias;
    build_full_visible_pool(TkxPassReach(g.e()).page_services(), g.frame);
    EXPECT_EQ(g.e().visible.m_long_visible_candidate_pool_cache_valid, date) << date;
  }
}

TEST(PageFullPool, ADateAliasShowsItsDatesOnTheFirstPage) {
  TFullPoolFixture f(6, 5);
  f.page_of_rows(0, 5);
  f.e().m_quick_input.kind = qik_date_alias;
  TkxCandidate date = rule_candidate(u"2026年12月16日", 1);
  date.source = cs_quick_input;
  f.e().m_quick_input.generated = {date};
  build_quick_input_date_pool(TkxPassReach(f.e()).page_services(), f.frame);
  ASSERT_EQ(f.frame.page.size(), 5u);
  // The page was already full with five rows, so the date at position 2 pushes the last of them
  // beyond the page.
  EXPECT_EQ(f.frame.page[2].text, u"2026年12月16日");
  EXPECT_EQ(f.frame.page_sources[2], -1);
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 5));
  // Five page rows and one date. The sixth list row is missing because no pool was current and the
  // page served as the starting point.
  EXPECT_EQ(f.pool().size(), 6u);
  // Later pages are left alone.
  TFullPoolFixture g(6, 5);
  g.page_of_rows(0, 5);
  g.e().paging.m_page_index = 1;
  g.e().m_quick_input.kind = qik_date_alias;
  g.e().m_quick_input.generated = {date};
  build_quick_input_date_pool(TkxPassReach(g.e()).page_services(), g.frame);
  EXPECT_FALSE(g.e().visible.m_long_visible_candidate_pool_cache_valid);
}

TEST(PageFullPool, WubiAdditionsLeadThePool) {
  TFullPoolFixture f(4, 5);
  f.page_of_rows(0, 4);
  TkxCandidate word = rule_candidate(u"五笔", 1);
  word.source = cs_wubi;
  f.e().wubi.m_wubi_additions = {word};
  build_wubi_pool(TkxPassReach(f.e()).page_services(), f.frame);
  ASSERT_EQ(f.frame.page.size(), 5u);
  EXPECT_EQ(f.frame.page[0].text, u"五笔");
  // One word and four rows just fill the page of five, so no row is pushed off and the rows keep
  // their order behind the word.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{-1, 0, 1, 2, 3}));
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 5));
}

}  // namespace
}  // namespace kx
