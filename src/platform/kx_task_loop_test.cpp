/*
 * Checks how a task loop behaves when several threads feed it: the order of posted tasks, blocking
 * calls, timers, withdrawal by owner, quitting and destruction. Many tests pump the loop by hand
 * with process_pending on the test's own thread, which the loop takes for its loop thread; others
 * let run() or wait_draining do it. Helper threads are joined before their results are read,
 * because plain variables carry some of those. Tests with exact tick counts hand the loop a manual
 * clock and move it in fixed steps.
 */
#include "platform/kx_task_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

TEST(TaskLoop, PostedTasksRunOnTheLoopThreadInOrder) {
  TkxTaskLoop loop;
  std::vector<int> order;
  std::vector<bool> on_loop;
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i)
      loop.post(nullptr, [&, i] {
        order.push_back(i);
        on_loop.push_back(loop.is_loop_thread());
      });
  });
  poster.join();
  EXPECT_TRUE(order.empty());  // nothing runs until the loop does
  EXPECT_EQ(loop.process_pending(), 5u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(on_loop, std::vector<bool>(5, true));
}

TEST(TaskLoop, WorkQueuedByATaskWaitsForTheNextRound) {
  TkxTaskLoop loop;
  int runs = 0;
  // The task posts itself again, so a process_pending that ran until the queue was empty would not
  // return. A count of 1 per call shows that the repost was left for the next round.
  std::function<void()> again = [&] {
    ++runs;
    loop.post(nullptr, again);
  };
  loop.post(nullptr, again);
  EXPECT_EQ(loop.process_pending(), 1u);
  EXPECT_EQ(loop.process_pending(), 1u);
  EXPECT_EQ(runs, 2);
}

TEST(TaskLoop, WithdrawDropsOnlyTheOwnersWork) {
  TkxManualClock clock(1000);
  TkxTaskLoop loop(clock);
  int a = 0, b = 0, ticks = 0;
  const int owner_a = 0, owner_b = 0;
  loop.post(&owner_a, [&] { ++a; });
  loop.post(&owner_b, [&] { ++b; });
  loop.post(&owner_a, [&] { ++a; });
  loop.set_timer(&owner_a, 10, [&] { ++ticks; });
  // Two posts and one timer belong to owner_a, hence 3. Owners are told apart by address, so both
  // may hold the value 0.
  EXPECT_EQ(loop.withdraw(&owner_a), 3u);
  EXPECT_EQ(loop.withdraw(nullptr), 0u);
  // Goes past the timer's period of 10, so a timer that survived the withdrawal would tick.
  clock.advance(50);
  loop.process_pending();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(ticks, 0);
}

TEST(TaskLoop, RunAndWaitBlocksUntilTheLoopRanTheTask) {
  TkxTaskLoop loop;
  std::atomic<bool> returned{false};
  std::thread::id ran_on;
  bool result = false;
  std::thread caller([&] {
    result = loop.run_and_wait([&] { ran_on = std::this_thread::get_id(); });
    returned = true;
  });
  // The caller stays blocked until the loop thread gets to its task.
  testing::wait_until([&] { return loop.process_pending() != 0; });
  caller.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(result);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(TaskLoop, RunAndWaitOnTheLoopThreadRunsAtOnceAndExceptionsReachTheCaller) {
  TkxTaskLoop loop;
  int ran = 0;
  // Nothing pumps the loop here: a queued task would leave this thread waiting for itself.
  EXPECT_TRUE(loop.run_and_wait([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  std::string caught;
  std::thread caller([&] {
    try {
      loop.run_and_wait([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  testing::wait_until([&] { return loop.process_pending() != 0; });
  caller.join();
  EXPECT_EQ(caught, "boom");
}

TEST(TaskLoop, FailingPostedTaskIsReportedAndTheRestStillRuns) {
  TkxTaskLoop loop;
  int reports = 0, after = 0;
  loop.set_exception_handler([&](std::exception_ptr) { ++reports; });
  loop.post(nullptr, [] { throw std::runtime_error("x"); });
  loop.post(nullptr, [&] { ++after; });
  loop.process_pending();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(after, 1);
}

TEST(TaskLoop, TimersRepeatFromTheirLastTickUntilKilled) {
  TkxManualClock clock(1000);
  TkxTaskLoop loop(clock);
  int ticks = 0;
  // The clock starts at 1000, so the first tick is due at 1100: 1099 gives none, 1100 gives one.
  // At 1450 one tick stands for the whole gap and the second round adds none; at 1550 the third
  // comes.
  const std::uint64_t id = loop.set_timer(nullptr, 100, [&] { ++ticks; });
  EXPECT_NE(id, 0u);
  clock.advance(99);
  loop.process_pending();
  EXPECT_EQ(ticks, 0);
  clock.advance(1);
  loop.process_pending();
  EXPECT_EQ(ticks, 1);
  clock.advance(350);  // missed ticks are not made up
  loop.process_pending();
  loop.process_pending();
  EXPECT_EQ(ticks, 2);
  clock.advance(100);
  loop.process_pending();
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(loop.kill_timer(id));
  EXPECT_FALSE(loop.kill_timer(id));
  clock.advance(500);
  loop.process_pending();
  EXPECT_EQ(ticks, 3);
}

TEST(TaskLoop, TimerTickMayKillAnotherDueTimer) {
  TkxManualClock clock(1000);
  TkxTaskLoop loop(clock);
  int second_ticks = 0;
  std::uint64_t second = 0;
  // Both timers fall due in the same round. The task reads second by reference, since that id
  // exists only after the next set_timer.
  loop.set_timer(nullptr, 10, [&] { loop.kill_timer(second); });
  second = loop.set_timer(nullptr, 10, [&] { ++second_ticks; });
  clock.advance(10);
  loop.process_pending();
  EXPECT_EQ(second_ticks, 0);
}

TEST(TaskLoop, RunServesPostsUntilQuit) {
  TkxTaskLoop loop;
  std::atomic<int> seen{0};
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) loop.post(nullptr, [&] { ++seen; });
    // Queued behind the three posts, so the quit runs after them and seen is 3 when run() returns.
    bool quit_ran = loop.run_and_wait([&] { loop.quit(); });
    EXPECT_TRUE(quit_ran);
  });
  loop.run();
  poster.join();
  EXPECT_EQ(seen.load(), 3);
}

// A loop that lives on its thread's stack ends as soon as run() has seen a
// quit from another thread: quit() touches nothing of it after that, or the
// loop's owner could not let it go at once (the host's main thread ends its
// loop this way when a stop signal arrives).
TEST(TaskLoop, AQuitFromAnotherThreadLeavesTheLoopToItsOwnerAtOnce) {
  // A late touch of the loop by quit() depends on timing and may show in few rounds, hence the
  // repetition.
  for (int round = 0; round < 300; ++round) {
    std::atomic<TkxTaskLoop*> running{nullptr};
    std::thread owner([&running] {
      TkxTaskLoop own;
      // Publishing the address from a task means the owner is already inside run() when the other
      // thread sees it.
      own.post(nullptr, [&running, &own] { running = &own; });
      own.run();
    });
    ASSERT_TRUE(testing::wait_until([&running] { return running.load() != nullptr; })) << round;
    running.load()->quit();
    owner.join();
  }
}

TEST(TaskLoop, RunFiresTimersOnRealTime) {
  TkxTaskLoop loop;
  int ticks = 0;
  loop.set_timer(nullptr, 5, [&] {
    if (++ticks == 3) loop.quit();
  });
  // A guard in case the timer never fires: the loop still ends.
  std::atomic<bool> finished{false};
  std::thread guard([&] {
    testing::wait_until([&] { return finished.load(); });
    // After a normal end this quit reaches a loop that has already left run(); the loop object
    // still exists because the guard is joined first.
    loop.quit();
  });
  loop.run();
  finished = true;
  guard.join();
  EXPECT_EQ(ticks, 3);
}

TEST(TaskLoop, WaitingOnTheLoopThreadKeepsServingWaitingCallers) {
  TkxTaskLoop loop;
  std::atomic<bool> worker_done{false};
  std::thread worker([&] {
    // Needs the loop thread, which is itself waiting for this thread.
    loop.run_and_wait([] {});
    worker_done = true;
  });
  const bool ended = loop.wait_draining([&] { return worker_done.load(); }, 5000);
  worker.join();
  EXPECT_TRUE(ended);
}

TEST(TaskLoop, WaitDrainingGivesUpAfterItsTimeout) {
  TkxTaskLoop loop;
  // A condition that stays false ends in the timeout; one that already holds succeeds even with no
  // time to wait.
  EXPECT_FALSE(loop.wait_draining([] { return false; }, 60));
  EXPECT_TRUE(loop.wait_draining([] { return true; }, 0));
}

TEST(TaskLoop, DestroyedLoopReleasesWaitingCallers) {
  auto loop = std::make_unique<TkxTaskLoop>();
  // The caller uses this copy of the pointer, because loop itself is changed by reset() while the
  // caller is still blocked.
  TkxTaskLoop* raw = loop.get();
  bool result = true;
  bool ran = false;
  std::thread caller([&] { result = raw->run_and_wait([&] { ran = true; }); });
  testing::wait_until([&] { return loop->queued_count() != 0; });
  // The task has to be queued before the loop goes, or the test would not reach a waiting caller.
  ASSERT_EQ(loop->queued_count(), 1u);
  loop.reset();
  caller.join();
  EXPECT_FALSE(result);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kx
