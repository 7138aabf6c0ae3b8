/*
 * Drives the popup menu through FakeMenu, whose tracking returns a scripted command at once, and
 * checks the trace lines, the number of closed notices and the clicks. The fixture fills the menu
 * with one usable item and three that must not run. A test sets command, foreground or while_open
 * first and then opens the menu, and everything happens inside that one call.
 */
#include "tray/app/kx_tray_menu.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tray/app/testing/kx_tray_app_testing.h"

namespace kx {
namespace {

using tray_testing::FakeMenu;

class TrayMenu : public ::testing::Test {
 protected:
  TrayMenu() {
    menu.m_popup_owner = 0xAB;
    menu.m_on_trace = [this](const std::u16string& line) { trace.push_back(line); };
    menu.m_on_closed = [this] { ++closed; };
    menu.add_item({u"开", true, true, false, false, [this] { ++clicks; }});
    // Commands 2, 3 and 4 are a separator, a disabled item and a hidden one; the last two would
    // count a click if they were dispatched.
    menu.add_item({u"-", false, true, false, false, nullptr});
    menu.add_item({u"灰", false, true, false, false, [this] { ++clicks; }});
    menu.add_item({u"隐", true, false, false, false, [this] { ++clicks; }});
  }
  FakeMenu menu;
  std::vector<std::u16string> trace;
  int closed = 0;
  int clicks = 0;
};

TEST_F(TrayMenu, ChosenItemIsDispatchedBetweenItsTraceLines) {
  menu.command = 1;
  menu.popup(10, 20);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(trace, (std::vector<std::u16string>{
                       u"begin x=10 y=20 capture=0000000000000000",
                       u"open x=10 y=20 foreground_set=1 owner=00000000000000AB foreground=00000000000000AB",
                       u"close command=1", u"dispatch command=1 caption=开", u"complete command=1"}));
  EXPECT_FALSE(menu.tracking());
}

TEST_F(TrayMenu, DismissalAndUnusableCommandsOnlyClose) {
  // 0 is a dismissal and 99 lies past the four items; each still ends in one closed notice, with
  // the close line as the last trace.
  for (std::int32_t command : {0, 2, 3, 4, 99}) {
    SCOPED_TRACE(command);
    trace.clear();
    closed = 0;
    menu.command = command;
    menu.popup(1, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(trace.back(), u"close command=" + int_to_text(command));
  }
  EXPECT_EQ(clicks, 0);
}

TEST_F(TrayMenu, SecondPopupWhileOpenDoesNothing) {
  // Runs inside track_popup, when the tracking flag is set, so both nested calls must return
  // before they trace or track.
  menu.while_open = [this] {
    const std::size_t lines = trace.size();
    menu.popup(5, 5);
    menu.popup_over_application(5, 5);
    EXPECT_EQ(trace.size(), lines);
    EXPECT_TRUE(menu.tracking());
  };
  menu.popup(1, 1);
  EXPECT_EQ(menu.tracks, 1);
  EXPECT_EQ(closed, 1);
}

TEST_F(TrayMenu, MissingOwnerShowsNothing) {
  menu.m_popup_owner = 0;
  menu.popup(1, 1);
  EXPECT_EQ(menu.tracks, 0);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(closed, 0);
}

TEST_F(TrayMenu, AThrowingItemStillEndsTheTrackingAndCloses) {
  menu.m_items[0].on_click = [] { throw std::runtime_error("boom"); };
  menu.command = 1;
  EXPECT_THROW(menu.popup(1, 1), std::runtime_error);
  EXPECT_FALSE(menu.tracking());
  EXPECT_EQ(closed, 1);
  menu.command = 0;
  menu.popup(1, 1);  // usable again
  EXPECT_EQ(closed, 2);
}

TEST_F(TrayMenu, OverAnApplicationTheForegroundGoesBack) {
  menu.foreground = 0x77;
  // Without this change the foreground would still be 0x77 at the end and nothing would be given
  // back.
  menu.while_open = [this] { menu.foreground = 0xAB; };  // the menu took it
  menu.popup_over_application(3, 4);
  EXPECT_EQ(trace[1], u"open over application x=3 y=4 owner=00000000000000AB foreground=0000000000000077");
  EXPECT_EQ(trace.back(), u"foreground back window=0000000000000077 returned=1");
  EXPECT_EQ(menu.foreground, 0x77u);
}

TEST_F(TrayMenu, WithoutOutsideCloseItFallsBackToTheForegroundTracking) {
  // The fallback brings the owner 0xAB to the front itself, so the foreground goes back here
  // without a while_open step.
  menu.outside_close = false;
  menu.foreground = 0x77;
  menu.popup_over_application(3, 4);
  EXPECT_EQ(trace[1], u"no hooks err=1428");
  EXPECT_TRUE(starts_with(trace[2], u"open x=3 y=4 foreground_set=1"));
  EXPECT_EQ(trace.back(), u"foreground back window=0000000000000077 returned=1");
}

}  // namespace
}  // namespace kx
