#include "host/kx_candidate_window_intf.h"

#include <gtest/gtest.h>

#include "host/kx_mode_hint_window_intf.h"

namespace kx {
namespace {

TEST(CandidateViewport, CollapsesExpandsAndKeepsTheVisiblePageAmongTheRows) {
  struct Case {
    TkxCandidateViewport before;
    bool expand_on_paging, reset;
    std::int32_t page_index, page_count;
    bool engine_expanded;
    TkxCandidateViewport expected;
  };
  const Case cases[] = {
      // Without pages there are no rows.
      {{true, 2, 3}, true, false, 0, 0, true, {false, 0, 0}},
      // Expanding off or a single page: one row showing the visible page.
      {{true, 0, 3}, false, false, 2, 5, true, {false, 2, 1}},
      {{true, 0, 3}, true, false, 0, 1, true, {false, 0, 1}},
      // Paging past the first page expands the strip.
      {{false, 0, 1}, true, false, 1, 5, false, {true, 0, 3}},
      {{true, 0, 3}, true, false, 4, 5, true, {true, 2, 3}},
      {{true, 2, 3}, true, false, 1, 5, true, {true, 1, 3}},
      {{true, 1, 3}, true, false, 2, 5, true, {true, 1, 3}},  // already among the rows: no move
      {{false, 0, 1}, true, false, 1, 2, false, {true, 0, 2}},
      // On the first page the strip keeps its state unless the engine was expanded.
      {{false, 0, 1}, true, false, 0, 5, false, {false, 0, 1}},
      {{false, 0, 1}, true, false, 0, 5, true, {true, 0, 3}},
      {{true, 0, 3}, true, false, 0, 5, false, {true, 0, 3}},
      // A reset collapses, unless the user is past the first page.
      {{true, 0, 3}, true, true, 0, 5, true, {false, 0, 1}},
      {{true, 0, 3}, true, true, 3, 5, true, {true, 1, 3}},
      // A page index outside the pages is clamped.
      {{false, 0, 1}, false, false, 9, 3, false, {false, 2, 1}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    TkxCandidateViewport viewport = c.before;
    update_candidate_viewport(viewport, c.expand_on_paging, c.reset, c.page_index, c.page_count, c.engine_expanded);
    EXPECT_EQ(viewport, c.expected) << "case " << i;
  }
}

TEST(InputStartAnchor, StaysAtTheInputStartWhileTheCaretMovesRightOnOneLine) {
  TkxInputStartAnchor anchor;
  // A reported offset places the anchor at the start of the input.
  EXPECT_EQ(anchor.resolve({300, 100}, 20, 40, true), (TkxPoint{260, 100}));
  // Later reports without an offset stay there while on the same line ...
  EXPECT_EQ(anchor.resolve({320, 105}, 20, 0, false), (TkxPoint{260, 105}));
  EXPECT_EQ(anchor.resolve({330, 92}, 0, 0, false), (TkxPoint{260, 92}));  // within 8 px
  // ... a negative offset is no offset.
  EXPECT_EQ(anchor.resolve({340, 100}, 20, -5, true), (TkxPoint{260, 100}));
  // Another line starts again from the caret.
  EXPECT_EQ(anchor.resolve({340, 140}, 20, 0, false), (TkxPoint{340, 140}));
  // Left of the remembered anchor, too.
  EXPECT_EQ(anchor.resolve({100, 140}, 20, 0, false), (TkxPoint{100, 140}));
  EXPECT_TRUE(anchor.valid);
  EXPECT_EQ(anchor.left, 100);

  // Half the line height widens the tolerance.
  TkxInputStartAnchor tall;
  tall.resolve({200, 100}, 0, 0, false);
  EXPECT_EQ(tall.resolve({210, 125}, 60, 0, false), (TkxPoint{200, 125}));
  EXPECT_EQ(tall.resolve({210, 131}, 60, 0, false), (TkxPoint{210, 131}));
}

TEST(CandidateClick, TokenIsAcceptedOnceForItsGenerationEpochAndTime) {
  TkxCandidateClick click;
  std::int32_t page = 0, slot = 0;
  const std::uint32_t token = click.issue(7, 3, 1000, 1, 4);
  EXPECT_NE(token, 0u);
  EXPECT_EQ(click.pending(), token);
  EXPECT_TRUE(click.consume(token, 7, 3, 3000, page, slot));  // 2000 ms is still in time
  EXPECT_EQ(page, 1);
  EXPECT_EQ(slot, 4);
  EXPECT_FALSE(click.consume(token, 7, 3, 3000, page, slot));  // used up
  EXPECT_EQ(page, -1);
  EXPECT_EQ(slot, -1);

  struct Case {
    std::uint64_t generation, epoch, now;
  };
  const Case refused[] = {{8, 3, 1500}, {7, 4, 1500}, {7, 3, 3001}, {7, 3, 999}};
  for (const Case& c : refused) {
    const std::uint32_t t = click.issue(7, 3, 1000, 0, 0);
    EXPECT_FALSE(click.consume(t, c.generation, c.epoch, c.now, page, slot)) << c.generation << c.epoch << c.now;
    EXPECT_EQ(click.pending(), 0u);  // a refused token is used up too
  }

  // Another token leaves the pending one alone; 0 never matches.
  const std::uint32_t t = click.issue(1, 1, 10, 0, 2);
  EXPECT_FALSE(click.consume(t + 1, 1, 1, 10, page, slot));
  EXPECT_FALSE(click.consume(0, 1, 1, 10, page, slot));
  EXPECT_EQ(click.pending(), t);
  click.clear();
  EXPECT_FALSE(click.consume(t, 1, 1, 10, page, slot));
}

TEST(CandidateClick, TokensAreNeverZero) {
  TkxCandidateClick click;
  std::uint32_t last = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t t = click.issue(0, 0, 0, 0, 0);
    EXPECT_NE(t, 0u);
    EXPECT_NE(t, last);
    last = t;
  }
}

TEST(ModeHint, WantedOnToggleActivationOrInEnglishAndHeldShorterOnToggle) {
  EXPECT_FALSE(mode_hint_wanted(true, mhr_focus, im_chinese));
  EXPECT_TRUE(mode_hint_wanted(true, mhr_focus, im_english));
  EXPECT_TRUE(mode_hint_wanted(true, mhr_toggle, im_chinese));
  EXPECT_TRUE(mode_hint_wanted(true, mhr_activate, im_chinese));
  EXPECT_FALSE(mode_hint_wanted(false, mhr_toggle, im_english));
  EXPECT_EQ(mode_hint_hold_ms(mhr_toggle), 800);
  EXPECT_EQ(mode_hint_hold_ms(mhr_focus), 1300);
  EXPECT_EQ(mode_hint_hold_ms(mhr_activate), 1300);
}

}  // namespace
}  // namespace kx
