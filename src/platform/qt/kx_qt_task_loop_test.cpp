/*
 * Checks that posts, waiting calls, timers and quit requests of a task loop work while Qt's event
 * loop runs the main thread. The application object must exist first, as the run otherwise falls
 * back to the loop's own run().
 */
#include "platform/qt/kx_qt_task_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kx_task_loop.h"
#include "platform/qt/kx_qt_drawing.h"

namespace kx {
namespace {

TEST(QtTaskLoop, PostsWaitingCallsTimersAndQuitRunInsideQtsLoop) {
  ASSERT_NE(make_qt_drawing_backend(), nullptr);
  TkxTaskLoop loop;
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<int> posted_on_main{0};
  std::atomic<int> ticks{0};
  bool waited = false;
  // Adds 1 when run on the main thread and 0 elsewhere, so the total of 2 proves both posts ran
  // there.
  loop.post(nullptr, [&] { posted_on_main += std::this_thread::get_id() == main; });
  std::thread other([&] {
    loop.post(nullptr, [&] { posted_on_main += std::this_thread::get_id() == main; });
    waited = loop.run_and_wait([&] { EXPECT_EQ(std::this_thread::get_id(), main); });
    loop.set_timer(nullptr, 5, [&] {
      if (++ticks == 3) loop.quit();
    });
  });
  run_task_loop_with_qt(loop);  // returns once the third tick asked to quit
  // Joining first makes the plain bool waited safe to read.
  other.join();
  EXPECT_EQ(posted_on_main.load(), 2);
  EXPECT_TRUE(waited);
  EXPECT_EQ(ticks.load(), 3);
}

// The pending work is processed before the quit request is taken, so the task still runs although
// Qt's loop is never entered.
TEST(QtTaskLoop, AQuitBeforeTheRunEndsItAtOnce) {
  ASSERT_NE(make_qt_drawing_backend(), nullptr);
  TkxTaskLoop loop;
  bool ran = false;
  loop.post(nullptr, [&] { ran = true; });
  loop.quit();
  run_task_loop_with_qt(loop);
  EXPECT_TRUE(ran);
  // The loop runs again afterwards, with its own run() too.
  loop.post(nullptr, [&] { loop.quit(); });
  run_task_loop_with_qt(loop);
}

}  // namespace
}  // namespace kx
