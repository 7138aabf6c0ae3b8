/*
 * Tests the badge in two layers: the policy functions with plain numbers, then the window against
 * a recording backend and a manual clock. The backend keeps each popup and what was presented to
 * it, so drawing operations, position and alpha can be compared exactly. Most window tests pass no
 * loop and call fade_tick themselves after moving the clock; the last one lets a task loop drive
 * the fade.
 */
#include "candidate_window/kx_mode_hint_window.h"

#include <gtest/gtest.h>

#include "candidate_window/kx_candidate_theme.h"
#include "platform/kx_recording_canvas.h"
#include "platform/kx_task_loop.h"

namespace kx {
namespace {

// A focus change asks for the badge in English mode alone, while a toggle or an activation does so
// in Chinese mode too.
TEST(ModeHintPolicy, WantedAndHeld) {
  EXPECT_FALSE(mode_hint_wanted(false, mhr_toggle, im_chinese));
  EXPECT_FALSE(mode_hint_wanted(false, mhr_focus, im_english));
  EXPECT_FALSE(mode_hint_wanted(true, mhr_focus, im_chinese));
  EXPECT_TRUE(mode_hint_wanted(true, mhr_focus, im_english));
  EXPECT_TRUE(mode_hint_wanted(true, mhr_toggle, im_chinese));
  EXPECT_TRUE(mode_hint_wanted(true, mhr_activate, im_chinese));
  EXPECT_EQ(mode_hint_hold_ms(mhr_toggle), 800);
  EXPECT_EQ(mode_hint_hold_ms(mhr_focus), 1300);
  EXPECT_EQ(mode_hint_hold_ms(mhr_activate), 1300);
}

TEST(ModeHintPolicy, BadgeSizeAt96AndAt144Dpi) {
  EXPECT_EQ(mode_hint_metrics(96, true).width, 54);
  EXPECT_EQ(mode_hint_metrics(96, false).width, 33);
  EXPECT_EQ(mode_hint_metrics(96, false).height, 32);
  EXPECT_EQ(mode_hint_metrics(144, false).height, 48);
  // Letter and padding round separately (22.5 to 23, 13.5 to 14), giving 51; scaling the whole
  // width of 33 would give 50.
  EXPECT_EQ(mode_hint_metrics(144, false).width, 23 + 2 * 14);
}

// The last case passes through several rules: above gives y -36, below gives 24, which overruns
// the bottom at 50, so y ends at 18, and x is raised from -20 to 0.
TEST(ModeHintPolicy, PlacementAboveTheLineBelowAtTheTopInsideAtTheRight) {
  const TkxRect work{0, 0, 1000, 800};
  // Above the caret line: anchor y 300, line 20, gap 4, badge 32 high.
  EXPECT_EQ(place_mode_hint({100, 300}, 20, 33, 32, 4, work), (TkxPoint{100, 300 - 20 - 4 - 32}));
  // No line height: the badge height stands for it.
  EXPECT_EQ(place_mode_hint({100, 300}, 0, 33, 32, 4, work), (TkxPoint{100, 300 - 32 - 4 - 32}));
  // Caret at the top: below the anchor.
  EXPECT_EQ(place_mode_hint({100, 30}, 20, 33, 32, 4, work), (TkxPoint{100, 34}));
  // At the right edge: shifted left to stay inside.
  EXPECT_EQ(place_mode_hint({990, 300}, 20, 33, 32, 4, work), (TkxPoint{1000 - 33, 244}));
  // At the bottom of a small work area: kept inside.
  EXPECT_EQ(place_mode_hint({-20, 20}, 20, 33, 32, 4, TkxRect{0, 0, 1000, 50}), (TkxPoint{0, 18}));
}

TEST(ModeHintPolicy, AlphaFadesInHoldsAndFadesOut) {
  struct Case {
    std::uint64_t elapsed;
    std::uint32_t hold;
    std::int32_t alpha;
  };
  // The cases sit on both sides of each boundary: 120 ends the fade-in, 920 is the first moment of
  // the fade-out and still opaque, and 1140 and 1640 are the first hidden moments. Division
  // truncates, so 60 ms gives 127 and 1030 ms gives 255 - 127 = 128.
  for (const Case& c : {Case{0, 800, 0}, Case{60, 800, 127}, Case{119, 800, 252}, Case{120, 800, 255},
                        Case{919, 800, 255}, Case{920, 800, 255}, Case{1030, 800, 128}, Case{1139, 800, 2},
                        Case{1140, 800, -1}, Case{1639, 1300, 2}, Case{1640, 1300, -1}})
    EXPECT_EQ(mode_hint_alpha(c.elapsed, c.hold), c.alpha) << c.elapsed << "/" << c.hold;
}

class ModeHintWindow : public ::testing::Test {
 protected:
  // at() throws when no popup has been made yet, so call this after a show.
  TkxRecordingPopup& popup() { return *m_backend.m_popups.at(0); }

  TkxRecordingDrawingBackend m_backend;
  TkxManualClock m_clock;
};

TEST_F(ModeHintWindow, DrawsTheBadgeInTheSchemeAndFadesOverTime) {
  TkxModeHintWindow window(m_backend, m_clock, nullptr);
  window.show_hint({200, 300}, 20, im_english, 4, 800);
  ASSERT_EQ(m_backend.m_popups.size(), 1u);
  EXPECT_EQ(popup().m_kind, pk_click_through);
  EXPECT_TRUE(popup().m_visible);
  EXPECT_EQ(window.m_width, 33);
  EXPECT_EQ(window.m_height, 32);
  ASSERT_FALSE(popup().m_presents.empty());
  const auto& first = popup().m_presents.back();
  EXPECT_EQ(first.alpha, 0);
  EXPECT_EQ(first.position, (TkxPoint{200, 300 - 20 - 4 - 32}));
  const TkxCandidateColorTheme theme = build_candidate_color_theme(4);
  // Without a brand mark there are three operations: clear, rounded path, letter.
  ASSERT_EQ(first.ops.size(), 3u);
  EXPECT_EQ(first.ops[0].kind, dok_clear);
  EXPECT_EQ(first.ops[1].kind, dok_rounded_path);
  EXPECT_EQ(first.ops[1].color, theme.background_color);
  EXPECT_EQ(first.ops[1].outline, theme.border_color);
  EXPECT_DOUBLE_EQ(first.ops[1].path[4], 6.0);
  EXPECT_EQ(first.ops[2].text, u"英");
  EXPECT_EQ(first.ops[2].color, theme.text_color);
  EXPECT_EQ(first.ops[2].rect, (TkxRect{9, 0, 33, 32}));
  EXPECT_TRUE(first.ops[2].flags & tf_antialiased);
  EXPECT_EQ(first.ops[2].font.height, -15);

  m_clock.advance(60);
  window.fade_tick();
  EXPECT_EQ(popup().m_presents.back().alpha, 127);
  m_clock.advance(500);
  window.fade_tick();
  EXPECT_EQ(popup().m_presents.back().alpha, 255);
  // 60 + 500 + 579 = 1139 ms, the last millisecond at which the badge is still visible.
  m_clock.set(m_clock.now_ms() + 579);  // 1139 ms after the show
  window.fade_tick();
  EXPECT_TRUE(window.visible());
  m_clock.advance(1);
  window.fade_tick();
  EXPECT_FALSE(window.visible());
  EXPECT_FALSE(popup().m_visible);
}

// The 64 by 64 mark is drawn into a 16 pixel box, centred vertically at (32 - 16) / 2 = 8. The
// letter then starts at 9 + 16 + 5 = 30 instead of 9.
TEST_F(ModeHintWindow, ABrandMarkWidensTheBadgeAndMovesTheLetter) {
  TkxModeHintWindow window(m_backend, m_clock, nullptr,
                           [](IkxDrawingBackend& backend) { return backend.make_image(64, 64); });
  window.show_hint({200, 300}, 20, im_chinese, 0, 800);
  EXPECT_EQ(window.m_width, 54);
  const auto& ops = popup().m_presents.back().ops;
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[2].kind, dok_image);
  EXPECT_EQ(ops[2].rect, (TkxRect{9, 8, 25, 24}));
  EXPECT_EQ(ops[3].text, u"中");
  EXPECT_EQ(ops[3].rect.left, 30);
}

TEST_F(ModeHintWindow, ShowingAgainRestartsFromTransparentAndDismissHides) {
  TkxModeHintWindow window(m_backend, m_clock, nullptr);
  window.dismiss();  // while hidden: nothing
  EXPECT_TRUE(m_backend.m_popups.empty());
  window.show_hint({200, 300}, 20, im_chinese, 0, 800);
  // 90 ms is inside the fade-in, so the second show interrupts a badge that is partly opaque.
  m_clock.advance(90);
  window.fade_tick();
  EXPECT_GT(window.m_alpha, 0);
  window.show_hint({200, 300}, 20, im_chinese, 0, 800);
  EXPECT_EQ(window.m_alpha, 0);
  window.dismiss();
  EXPECT_FALSE(window.visible());
  EXPECT_FALSE(popup().m_visible);
}

TEST_F(ModeHintWindow, TheBadgeFollowsTheDpiOfTheMonitorAtTheCaret) {
  // Adds a 144 dpi monitor to the right of x = 1920; the two anchors fall on different monitors,
  // so the same window must resize between shows.
  m_backend.m_monitors.push_back({{1920, 0, 3840, 1080}, 144});
  TkxModeHintWindow window(m_backend, m_clock, nullptr);
  window.show_hint({2000, 500}, 20, im_chinese, 0, 800);
  EXPECT_EQ(window.m_height, 48);
  window.show_hint({200, 500}, 20, im_chinese, 0, 800);
  EXPECT_EQ(window.m_height, 32);
}

TEST_F(ModeHintWindow, TheLoopTimerEndsTheFade) {
  // Declared before the window, so it is destroyed after it; the window's destructor still calls
  // the loop.
  TkxTaskLoop loop(m_clock);
  TkxModeHintWindow window(m_backend, m_clock, &loop);
  window.show_hint({200, 300}, 20, im_chinese, 0, 800);
  // Steps of 15 ms reach 1140 at the 76th; the limit of 100 keeps a fade that never ends from
  // hanging the test.
  for (int i = 0; i < 100 && window.visible(); ++i) {
    m_clock.advance(15);
    loop.process_pending();
  }
  EXPECT_FALSE(window.visible());
  EXPECT_GE(m_clock.now_ms(), 1140u);
}

}  // namespace
}  // namespace kx
