/*
 * Raises the three stop signals in turn and checks that the callback sees them in order on another
 * thread, and that destroying the watcher resets SIGTERM.
 */
#include "platform/kx_stop_signal.h"
#include "platform/testing/kx_test_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>
#include <mutex>

namespace kx {
namespace {

TEST(StopSignalWatcher, StopSignalsReachTheCallbackOnItsThread) {
  std::mutex lock;
  std::vector<int> seen;
  std::thread::id callback_thread;
  {
    TkxStopSignalWatcher watcher([&](int signal_number) {
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back(signal_number);
      callback_thread = std::this_thread::get_id();
    });
    ASSERT_TRUE(watcher.installed());
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
      ASSERT_EQ(std::raise(signal_number), 0);
      // Waiting for each signal before raising the next fixes the order that is compared below.
      testing::wait_until([&] {
        std::lock_guard<std::mutex> guard(lock);
        return !seen.empty() && seen.back() == signal_number;
      });
    }
  }
  // The watcher's destructor has joined its thread by now, so no callback can still be running.
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  EXPECT_NE(callback_thread, std::this_thread::get_id());
  // The default handling is back.
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace kx
