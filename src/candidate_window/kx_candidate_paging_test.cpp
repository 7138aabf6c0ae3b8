#include "candidate_window/kx_candidate_paging.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

const TkxRect kWork{0, 0, 1000, 800};

TEST(CandidateWindowTop, BelowThePointFlippingAboveAtTheBottom) {
  // Below the point when it fits.
  EXPECT_EQ(candidate_window_top(100, 80, 4, 0, kWork, false), 100);
  // Past the bottom of the work area: above the point, gap free.
  EXPECT_EQ(candidate_window_top(760, 80, 4, 0, kWork, false), 760 - 80 - 4);
  // Above when preferred, with the clearance free; below when no room above.
  EXPECT_EQ(candidate_window_top(300, 80, 4, 30, kWork, true), 300 - 80 - 30);
  EXPECT_EQ(candidate_window_top(50, 80, 4, 30, kWork, true), 50 + 30);
  // Clamped: the top edge wins over the bottom edge.
  EXPECT_EQ(candidate_window_top(-50, 80, 4, 0, kWork, false), 0);
  EXPECT_EQ(candidate_window_top(30, 900, 4, 0, kWork, false), 0);
  EXPECT_EQ(candidate_window_top(790, 80, 4, 0, TkxRect{0, 0, 1000, 1500}, false), 790);
}

TEST(CandidateWindowTop, FlippedAboveTheWholeCaretLine) {
  // The point lies 6 px below a 30 px caret line (top 730, bottom 760): the
  // flipped window ends a gap above the line's top, not over the line.
  EXPECT_EQ(candidate_window_top(766, 80, 4, 0, kWork, false, 36), 730 - 4 - 80);
  // Below when it fits: the rise changes nothing.
  EXPECT_EQ(candidate_window_top(300, 80, 4, 0, kWork, false, 36), 300);
  // A rise that would push it off the top is clamped into the work area.
  EXPECT_EQ(candidate_window_top(766, 750, 4, 0, kWork, false, 36), 0);
  // Preferring above uses the clearance, not the rise.
  EXPECT_EQ(candidate_window_top(300, 80, 4, 30, kWork, true, 36), 300 - 80 - 30);
}

TEST(HorizontalPlacement, MultiRowKeepsItsLeftForTheSameTargetAndLine) {
  TkxCandidateHorizontalPlacement placement;
  const TkxRect target{10, 10, 900, 700};
  EXPECT_EQ(placement.resolve_left(true, {300, 200}, 200, 96, kWork, 7, target), 300);
  // The caret moved right on the same line: the window stays.
  EXPECT_EQ(placement.resolve_left(true, {340, 200}, 260, 96, kWork, 7, target), 300);
  // Another line: the anchor again.
  EXPECT_EQ(placement.resolve_left(true, {340, 230}, 260, 96, kWork, 7, target), 340);
  // Another DPI: the anchor again.
  EXPECT_EQ(placement.resolve_left(true, {360, 230}, 260, 120, kWork, 7, target), 360);
}

TEST(HorizontalPlacement, SingleRowOnlyClampsTheAnchor) {
  TkxCandidateHorizontalPlacement placement;
  EXPECT_EQ(placement.resolve_left(false, {300, 200}, 200, 96, kWork, 7, {}), 300);
  EXPECT_EQ(placement.resolve_left(false, {340, 200}, 200, 96, kWork, 7, {}), 340);
  EXPECT_EQ(placement.resolve_left(false, {900, 200}, 200, 96, kWork, 7, {}), 800);
  // Wider than the work area: its left edge.
  EXPECT_EQ(placement.resolve_left(false, {900, 200}, 1200, 96, kWork, 7, {}), 0);
}

TEST(HorizontalPlacement, WithoutTargetsOnlyTheSameAnchorXKeepsTheLeft) {
  TkxCandidateHorizontalPlacement placement;
  EXPECT_EQ(placement.resolve_left(true, {300, 200}, 200, 96, kWork, 0, {}), 300);
  placement.left = 280;  // moved off a shell window afterwards
  EXPECT_EQ(placement.resolve_left(true, {300, 200}, 200, 96, kWork, 0, {}), 280);
  EXPECT_EQ(placement.resolve_left(true, {310, 200}, 200, 96, kWork, 0, {}), 310);
  placement.clear();
  EXPECT_FALSE(placement.valid);
}

}  // namespace
}  // namespace kx
