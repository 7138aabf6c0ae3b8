/*
 * Runs tables of rectangles through the height cut and the reduction to a point, with values
 * placed on both sides of each limit. The first table chains default_caret_height into
 * clamp_caret_rect_height, so it covers the DPI scaling as well.
 */
#include "text_service/kx_caret_extent.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// At 192 dpi the height is 48, so the bottom becomes 248; 384 dpi would give 96 and 48 dpi 12,
// which the clamp turns into 64 and 16. The view's quarter is 250, so a height of 251 is cut and
// 250 is kept.
TEST(CaretExtent, ADocumentTallRectangleIsCutToTheCaretHeightOfItsDpi) {
  const TkxScreenRect view{0, 0, 800, 1000};
  const struct {
    const char* name;
    TkxScreenRect rect;
    bool screen_valid;
    std::int32_t dpi;
    TkxScreenRect expected;
  } cases[] = {
      {"a caret line", {100, 200, 101, 220}, false, 96, {100, 200, 101, 220}},
      {"no height", {100, 200, 101, 200}, false, 96, {100, 200, 101, 200}},
      {"256 is still a line", {100, 200, 101, 456}, false, 96, {100, 200, 101, 456}},
      {"taller than 256", {100, 200, 101, 457}, false, 96, {100, 200, 101, 224}},
      {"at 192 dpi", {100, 200, 101, 900}, false, 192, {100, 200, 101, 248}},
      {"at 384 dpi, at most 64", {100, 200, 101, 900}, false, 384, {100, 200, 101, 264}},
      {"at 48 dpi, at least 16", {100, 200, 101, 900}, false, 48, {100, 200, 101, 216}},
      {"a quarter of the view", {100, 200, 101, 451}, true, 96, {100, 200, 101, 224}},
      {"within a quarter", {100, 200, 101, 450}, true, 96, {100, 200, 101, 450}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clamp_caret_rect_height(c.rect, view, c.screen_valid, default_caret_height(c.dpi)), c.expected) << c.name;
  // A small view's limit is 96; a default height of 0 counts as 24.
  EXPECT_EQ(clamp_caret_rect_height({0, 10, 1, 107}, {0, 0, 100, 200}, true, 24), (TkxScreenRect{0, 10, 1, 34}));
  EXPECT_EQ(clamp_caret_rect_height({0, 10, 1, 400}, {}, false, 0), (TkxScreenRect{0, 10, 1, 34}));
}

// With a line height of 5, three lines make only 15, so 24 is the threshold; with 20 it is 60.
// Both comparisons are strict.
TEST(CaretExtent, AWideRectangleGivesItsRightEndAndANarrowOneItsLeftEdge) {
  const struct {
    TkxScreenRect rect;
    std::int32_t line_height;
    TkxPoint expected;
  } cases[] = {
      {{100, 200, 101, 220}, 20, {100, 220}}, {{100, 200, 124, 220}, 5, {100, 220}},   // 24 wide: not past 24
      {{100, 200, 125, 220}, 5, {125, 220}},  {{100, 200, 160, 220}, 20, {100, 220}},  // three line heights
      {{100, 200, 161, 220}, 20, {161, 220}},
  };
  for (const auto& c : cases) {
    const TkxPoint p = caret_point_of_rect(c.rect, c.line_height);
    EXPECT_EQ(p.x, c.expected.x) << c.rect.right;
    EXPECT_EQ(p.y, c.expected.y) << c.rect.right;
  }
}

}  // namespace
}  // namespace kx
