/*
 * Drives one window past its history limit, then checks which entries survive, the visible flag
 * and the rectangle query.
 */
#include "host/kx_recording_candidate_window.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(RecordingCandidateWindow, KeepsTheRecentHistoryAndTheVisibleState) {
  TkxRecordingCandidateWindow window;
  TkxRect rect;
  EXPECT_FALSE(window.get_screen_rect(rect));  // no native window
  // With a limit of 64 this runs for i from 0 to 73, so entries 0 to 9 are dropped and 10 to 73
  // remain.
  for (int i = 0; i < static_cast<int>(kx_recording_window_history) + 10; ++i) {
    window.show_at(i, 0, false, 0, 0);
    TkxCandidateWindowContent content;
    content.page_index = i;
    window.update_candidates(content);
  }
  ASSERT_EQ(window.m_shows.size(), kx_recording_window_history);
  EXPECT_EQ(window.m_shows.front().x, 10);  // the oldest went first
  EXPECT_EQ(window.m_shows.back().x, static_cast<int>(kx_recording_window_history) + 9);
  ASSERT_EQ(window.m_fills.size(), kx_recording_window_history);
  EXPECT_EQ(window.m_fills.back().page_index, static_cast<int>(kx_recording_window_history) + 9);
  EXPECT_TRUE(window.m_visible);
  window.hide_window();
  EXPECT_FALSE(window.m_visible);
  EXPECT_EQ(window.m_hide_count, 1);

  // The flag alone decides whether a rectangle is reported, so both fields are set before asking
  // again.
  window.m_native_handle = true;
  window.m_screen_rect = {1, 2, 3, 4};
  ASSERT_TRUE(window.get_screen_rect(rect));
  EXPECT_EQ(rect, (TkxRect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kx
