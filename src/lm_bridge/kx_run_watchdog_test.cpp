#include "lm_bridge/kx_run_watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "lm_bridge/kx_lm_call.h"

namespace kx::lm {
namespace {

// Records which targets the watchdog acted on, in order.
struct TkxFiredLog {
  static std::vector<int>& fired() {
    static std::vector<int> log;
    return log;
  }
  static void record(void* target) { fired().push_back(*static_cast<int*>(target)); }
};

TEST(TkxRunWatchdogTest, EachArmedRunFiresOnceAtItsDueTimeUnlessDisarmed) {
  TkxFiredLog::fired().clear();
  TkxManualClock clock(1000);
  TkxRunWatchdog watchdog(clock, &TkxFiredLog::record, false);
  int a = 1, b = 2, c = 3;
  const auto ta = watchdog.arm(&a, 1050);
  const auto tb = watchdog.arm(&b, 1020);
  const auto tc = watchdog.arm(&c, 1020);
  EXPECT_NE(ta, 0U);
  EXPECT_NE(ta, tb);
  EXPECT_FALSE(watchdog.disarm(tc));  // ended before its time: never acted on

  clock.set(1019);
  watchdog.poll();
  EXPECT_TRUE(TkxFiredLog::fired().empty());
  clock.set(1020);
  watchdog.poll();
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({2}));
  clock.set(2000);
  watchdog.poll();
  watchdog.poll();
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({2, 1}));  // each once
  EXPECT_TRUE(watchdog.disarm(tb));
  EXPECT_TRUE(watchdog.disarm(ta));
  EXPECT_FALSE(watchdog.disarm(ta));  // a ticket is disarmed once
}

TEST(TkxRunWatchdogTest, ADeadlineArmsForItsTimeoutAndDisarmsWhenItEnds) {
  TkxFiredLog::fired().clear();
  TkxManualClock clock(5000);
  TkxRunWatchdog watchdog(clock, &TkxFiredLog::record, false);
  int late = 7, ended = 8, unlimited = 9;
  {
    TkxRunDeadline deadline(watchdog, &late, 40);
    TkxRunDeadline none(watchdog, &unlimited, 0);  // no time limit
    clock.advance(39);
    watchdog.poll();
    EXPECT_TRUE(TkxFiredLog::fired().empty());
    clock.advance(1);
    watchdog.poll();
    EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({7}));
  }
  {
    TkxRunDeadline deadline(watchdog, &ended, 40);
    clock.advance(10);
  }
  clock.advance(1000);
  watchdog.poll();
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({7}));
}

// A run stopped by its ticket is acted on at once, long before its due time
// (the clock never moves here), and only once; a ticket already fired or
// disarmed is left alone.
TEST(TkxRunWatchdogTest, ARunIsStoppedAtOnceByItsTicket) {
  TkxFiredLog::fired().clear();
  TkxManualClock clock(100);
  TkxRunWatchdog watchdog(clock, &TkxFiredLog::record, false);
  int running = 4, other = 5, ended = 6;
  TkxRunDeadline deadline(watchdog, &running, 60000);
  TkxRunDeadline unlimited(watchdog, &other, 0);
  std::uint64_t gone = 0;
  {
    TkxRunDeadline finished(watchdog, &ended, 60000);
    gone = finished.ticket();
  }
  EXPECT_TRUE(watchdog.fire_now(deadline.ticket()));
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({4}));
  EXPECT_FALSE(watchdog.fire_now(deadline.ticket()));
  EXPECT_FALSE(watchdog.fire_now(gone));
  watchdog.poll();
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({4}));
  // A run without a time limit can be stopped too.
  EXPECT_TRUE(watchdog.fire_now(unlimited.ticket()));
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({4, 5}));
  clock.advance(1000000);
  watchdog.poll();
  EXPECT_EQ(TkxFiredLog::fired(), std::vector<int>({4, 5}));
}

// The thread of its own: a run due soon is acted on even while the thread
// sleeps towards a much later one, and runs armed and disarmed from many
// threads at once leave nothing behind.
TEST(TkxRunWatchdogTest, ItsThreadWakesForAnEarlierRunAndServesManyCallers) {
  static std::mutex lock;
  static std::condition_variable woke;
  static std::vector<int> fired;
  const auto record = [](void* target) {
    std::lock_guard<std::mutex> hold(lock);
    fired.push_back(*static_cast<int*>(target));
    woke.notify_all();
  };
  TkxRunWatchdog watchdog(system_clock(), record);
  int far = 1, soon = 2, busy = 3;
  const auto t_far = watchdog.arm(&far, system_clock().now_ms() + 600000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it sleep towards the far one
  const auto t_soon = watchdog.arm(&soon, system_clock().now_ms() + 1);
  {
    std::unique_lock<std::mutex> hold(lock);
    woke.wait_for(hold, std::chrono::seconds(30), [] { return !fired.empty(); });
    EXPECT_EQ(fired, std::vector<int>({2}));
  }
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      for (int k = 0; k < 500; ++k) {
        TkxRunDeadline deadline(watchdog, &busy, 600000);
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_TRUE(watchdog.disarm(t_soon));
  EXPECT_FALSE(watchdog.disarm(t_far));
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(fired, std::vector<int>({2}));
}

}  // namespace
}  // namespace kx::lm
