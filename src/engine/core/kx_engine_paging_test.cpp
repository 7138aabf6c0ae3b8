/*
 * Types keys into a driven engine and checks what paging then shows: page counts and moves, the
 * selected row, the selection keys and the display text. Many tests start from paged(), which
 * lists numbered rows under one key, so a row's text tells its place in the list. Several then
 * write the engine's state directly to reach a condition, and read the outcome back through the
 * engine's getters or from what the host received. At nine rows a page, twelve rows split into
 * nine and three, which gives a second page shorter than the first.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::numbered_char;
using testing::numbered_words;
using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;

// The list goes into the dictionary before the key is typed, because typing is what looks it up.
// At nine rows a page a count of 4 or 5 gives one page, 10 gives nine rows and one, and 12 gives
// nine and three.
TkxHostDriver paged(int count, const TkxEngineConfig& config = TkxEngineConfig{}) {
  TkxHostDriver host(config);
  host.dict->m_lookup[u"jia"] = numbered_words(count, 1000);
  host.type(u"jia");
  return host;
}

// The sizes 2, 12, 0 and -1 all come out as nine, even those that are too small, while 5 is kept.
// Ten rows make two pages either way (9 + 1 or 5 + 5), so the number of rows shown is what tells
// the two sizes apart.
TEST(EnginePaging, ThePageSizeIsClampedToNine) {
  for (int size : {2, 12, 0, -1}) {
    TkxEngineConfig config;
    config.candidate_page_size = size;
    TkxHostDriver host = paged(10, config);
    EXPECT_EQ(host.page.size(), 9u) << size;
    EXPECT_EQ(host.engine->get_page_count(), 2) << size;
  }
  TkxEngineConfig five;
  five.candidate_page_size = 5;
  TkxHostDriver host = paged(10, five);
  EXPECT_EQ(host.page.size(), 5u);
  EXPECT_EQ(host.engine->get_page_count(), 2);
}

// A move past either end returns false and leaves the index where it was. Rows count from zero, so
// page 0 holds rows 0 to 8 and row 9 is alone on page 1.
TEST(EnginePaging, PageMovesStopAtTheEnds) {
  TkxHostDriver host = paged(10);
  EXPECT_FALSE(host.engine->prev_page());
  EXPECT_EQ(host.engine->get_page_index(), 0);
  EXPECT_TRUE(host.engine->next_page());
  EXPECT_EQ(host.engine->get_page_index(), 1);
  EXPECT_EQ(texts_of(host.engine->get_candidates()), (std::vector<std::u16string>{numbered_char(9)}));
  EXPECT_FALSE(host.engine->next_page());
  EXPECT_EQ(host.engine->get_page_index(), 1);
}

// The state is given a page and a row that no list backs; the getters must answer 0 rather than
// hand the leftover 3 and 2 to a caller that would index with them.
TEST(EnginePaging, PageIndexIsZeroWithoutPages) {
  TkxHostDriver host;
  host.state().paging.m_page_index = 3;
  host.state().paging.m_selected_index = 2;
  EXPECT_EQ(host.engine->get_page_index(), 0);
  EXPECT_EQ(host.engine->get_page_count(), 0);
  EXPECT_EQ(host.engine->get_selected_index(), 0);
}

TEST(EnginePaging, APageSwitchKeepsTheRowOnlyWhenTheStripIsExpanded) {
  {
    TkxHostDriver host = paged(12);
    // The right keys take the selection off the first row, so the 0 read after the page key is a
    // reset and not the starting value.
    host.key(VK_RIGHT);
    host.key(VK_RIGHT);
    host.key(VK_OEM_PLUS);
    EXPECT_EQ(host.engine->get_page_index(), 1);
    EXPECT_EQ(host.engine->get_selected_index(), 0);
  }
  {
    TkxEngineConfig config;
    config.candidate_expand_on_paging = true;
    TkxHostDriver host = paged(12, config);
    host.engine->set_candidate_paging_expanded(true);
    EXPECT_TRUE(host.engine->candidate_paging_expanded());
    // Row 5 exists on the nine-row first page but not on the three-row second, so the result
    // separates the outcomes: a reset would give 0, an unclamped row 5.
    host.state().paging.m_selected_index = 5;
    host.key(VK_OEM_PLUS);
    EXPECT_EQ(host.engine->get_page_index(), 1);
    EXPECT_EQ(host.engine->get_selected_index(), 2);  // row 5, clamped to the three rows of page 1
  }
}

// Expansion needs both the setting and more than one page. Here the setting is on and four rows
// fill a single page, so the page count alone refuses it; the refusal must not mark navigation as
// started either.
TEST(EnginePaging, ExpandingASinglePageDoesNothing) {
  TkxEngineConfig config;
  config.candidate_expand_on_paging = true;
  TkxHostDriver host = paged(4, config);
  host.engine->set_candidate_paging_expanded(true);
  EXPECT_FALSE(host.engine->candidate_paging_expanded());
  EXPECT_FALSE(host.state().paging.m_candidate_navigation_started);

  // The opposite case: twelve rows make two pages, so the setting is what refuses.
  TkxHostDriver off = paged(12);  // expansion is off in the settings
  off.engine->set_candidate_paging_expanded(true);
  EXPECT_FALSE(off.engine->candidate_paging_expanded());
}

// One press of Down does two things: it expands the strip and moves on to page 1. Up then goes
// back a page.
TEST(EnginePaging, UpAndDownExpandTheStripWhenPagingExpands) {
  TkxEngineConfig config;
  config.candidate_expand_on_paging = true;
  TkxHostDriver host = paged(12, config);
  host.key(VK_DOWN);
  EXPECT_TRUE(host.engine->candidate_paging_expanded());
  EXPECT_EQ(host.engine->get_page_index(), 1);
  host.key(VK_UP);
  EXPECT_EQ(host.engine->get_page_index(), 0);
}

// Five rows are numbered 0 to 4, so 5 is the first row past the end and -1 the first before the
// start. A refused row must leave the selection, the raw input flag and the navigation flag as
// they were.
TEST(EnginePaging, ActivatingAPageRowChecksTheRow) {
  TkxHostDriver host = paged(5);
  // Set beforehand so that both outcomes show: the refused calls keep the flag, the accepted one
  // clears it.
  host.state().raw_input.m_raw_input_selected = true;
  EXPECT_FALSE(host.engine->activate_candidate_page(0, 5));
  EXPECT_FALSE(host.engine->activate_candidate_page(0, -1));
  EXPECT_EQ(host.engine->get_selected_index(), 0);
  EXPECT_TRUE(host.engine->raw_input_selected());
  EXPECT_FALSE(host.state().paging.m_candidate_navigation_started);

  EXPECT_TRUE(host.engine->activate_candidate_page(0, 3));
  EXPECT_EQ(host.engine->get_selected_index(), 3);
  EXPECT_FALSE(host.engine->raw_input_selected());
  EXPECT_TRUE(host.state().paging.m_candidate_navigation_started);
  // Space commits the row that was activated, which ties the activation to the commit and not just
  // to the index.
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{numbered_char(3)}));
}

TEST(EnginePaging, SnapshotsOfOtherPagesNeedAPool) {
  TkxHostDriver host = paged(12);
  EXPECT_EQ(host.engine->get_candidate_page_snapshot(0).size(), 9u);
  // The first page stored the full pool; without it no other page is known.
  host.state().visible.m_long_visible_candidate_pool_cache_valid = false;
  EXPECT_TRUE(host.engine->get_candidate_page_snapshot(1).empty());
  EXPECT_FALSE(host.engine->activate_candidate_page(1, 0));

  // A pool built for the current list serves every page.
  TkxEngineState& e = host.state();
  // The pool is a plain copy of the list, so its source indices are the identity: pool row i comes
  // from list row i.
  e.visible.m_long_visible_candidate_pool_cache = e.candidates.m_candidates;
  e.visible.m_long_visible_candidate_pool_source_indices_cache.clear();
  for (int i = 0; i < 12; ++i) e.visible.m_long_visible_candidate_pool_source_indices_cache.push_back(i);
  // The key is made for nine rows a page and the signature from the list as it stands now. Both
  // are taken after the list is final, since a later change to the list makes the pool unusable,
  // as the end of this test shows.
  e.visible.m_long_visible_candidate_pool_cache_key = visible_pool_cache_key(e, 9);
  e.visible.m_long_visible_candidate_pool_source_signature = candidate_list_signature(e);
  e.visible.m_long_visible_candidate_pool_cache_valid = true;
  // Page 1 starts at row 1 * 9 = 9, so it holds rows 9, 10 and 11.
  const TkxCandidateList second = host.engine->get_candidate_page_snapshot(1);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].text, numbered_char(9));
  EXPECT_EQ(host.engine->get_page_index(), 0);  // a snapshot changes nothing

  // Unlike the snapshot, activation moves the engine: page 1, row 2 is list row 1 * 9 + 2 = 11,
  // the last one.
  EXPECT_TRUE(host.engine->activate_candidate_page(1, 2));
  EXPECT_EQ(host.engine->get_page_index(), 1);
  EXPECT_EQ(host.engine->get_selected_index(), 2);
  EXPECT_TRUE(visible_cache_matches(e, 9));

  // A changed list no longer matches the pool.
  e.candidates.m_candidates.pop_back();
  // The list now has eleven rows and the pool still twelve. The valid flag was not touched, so it
  // is the comparison with the list that refuses the pool, and page 0 is refused along with the
  // rest.
  EXPECT_FALSE(long_visible_pool_cache_matches(e, 9));
  EXPECT_TRUE(host.engine->get_candidate_page_snapshot(0).empty());
}

// Quick input and Wubi pages show a list of their own from its first row,
// whatever page and selection the last lookup had left.
TEST(EnginePaging, AListShownFromItsFirstPageIsTheListAndThePoolRowForRow) {
  // Page, row and both flags are moved off their defaults first, so the checks below see a real
  // reset.
  TkxHostDriver host = paged(12);
  ASSERT_TRUE(host.engine->next_page());
  TkxEngineState& e = host.state();
  e.paging.m_selected_index = 2;
  e.paging.m_candidate_navigation_started = true;
  e.paging.m_candidate_paging_expanded = true;
  // Differs from the typed jia, so the key checked below can only have come from the composition
  // and not from the earlier lookup.
  e.composition.m_composition_text = u"jiay";
  // Eleven rows against the twelve looked up, so a list or pool left over from the lookup would be
  // noticed.
  const TkxCandidateList shown = numbered_words(11, 1000);
  show_list_from_first_page(e, shown);
  EXPECT_EQ(host.engine->get_page_index(), 0);
  EXPECT_EQ(e.paging.m_selected_index, 0);
  EXPECT_FALSE(e.paging.m_candidate_navigation_started);
  EXPECT_FALSE(e.paging.m_candidate_paging_expanded);
  EXPECT_EQ(e.last_lookup.m_last_lookup_key, u"jiay");
  EXPECT_EQ(texts_of(e.candidates.m_candidates), texts_of(shown));
  EXPECT_EQ(texts_of(e.visible.m_long_visible_candidate_pool_cache), texts_of(shown));
  EXPECT_EQ(e.visible.m_long_visible_candidate_pool_source_indices_cache,
            (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Eleven rows at nine a page: nine and two.
  EXPECT_EQ(host.engine->get_page_count(), 2);
}

// The same engine is taken through the kinds by writing its state, so the order of the steps
// matters: the generated list built for the number kind is still there when the later kinds are
// checked.
TEST(EnginePaging, SelectionKeysFollowTheQuickInputKind) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  EXPECT_EQ(host.engine->candidate_selection_keys(), u"123456789");
  e.m_quick_input.kind = qik_number;
  e.m_quick_input.generated = {word(u"一", 1)};
  EXPECT_EQ(host.engine->candidate_selection_keys(), u"");
  // A single generated row needs no selection key; the second row is what brings in the letters.
  e.m_quick_input.generated.push_back(word(u"壹", 1));
  EXPECT_EQ(host.engine->candidate_selection_keys(), u"abcd");
  // Two rows are still listed, so the empty answer comes from the kind. Quick input stays active
  // even though it offers no keys.
  e.m_quick_input.kind = qik_address;
  EXPECT_EQ(host.engine->candidate_selection_keys(), u"");
  EXPECT_TRUE(host.engine->quick_input_active());
  e.m_quick_input.kind = qik_date_alias;
  EXPECT_FALSE(host.engine->quick_input_active());
}

TEST(EnginePaging, TheDisplayTextIsTheConfirmedTextAndTheSelection) {
  TkxHostDriver host;
  EXPECT_EQ(host.engine->get_display_text(), u"");
  // No word of the store spells the whole key: its list holds the
  // provider's partial to confirm.
  host.dict->m_lookup[u"nihaoshijiema"] = {word(u"你好世界吗", 900), word(u"你好世界", 800, u"ma", 800)};
  host.dict->m_lookup[u"ma"] = {word(u"吗", 900, u"", 900), word(u"妈", 800, u"", 800)};
  host.type(u"nihaoshijiema");
  // The head + closing character composition puts the sentence first; the
  // partial stays on the page to be confirmed.
  const auto partial = std::find_if(host.page.begin(), host.page.end(),
                                    [](const TkxCandidate& c) { return c.text == u"你好世界" && c.comment == u"ma"; });
  ASSERT_NE(partial, host.page.end());
  // A digit's virtual key code equals its character, so the row's place on the page gives the key:
  // place 1 is '2'. This needs the partial to be among the first nine rows.
  host.key(static_cast<std::uint16_t>(u'1' + (partial - host.page.begin())));
  EXPECT_EQ(host.engine->get_display_text(), u"你好世界吗");
  // The confirmed 你好世界 stays put and only the ending follows the selection, from 吗 to 妈.
  host.key(VK_RIGHT);
  EXPECT_EQ(host.display, u"你好世界妈");
  // With the raw input selected, the typed rest ma takes the place of the selected row after the
  // confirmed text.
  host.state().raw_input.m_raw_input_selected = true;
  EXPECT_EQ(host.engine->get_display_text(), u"你好世界ma");
}

}  // namespace
}  // namespace kx
