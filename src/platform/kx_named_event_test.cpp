/*
 * Exercises the named events through real files in a scoped run-time folder: within one object,
 * between two openings of a name, between threads and between a parent and a forked child. Waits
 * of 0 ms serve as probes that also take the signal they find, so the order of the checks within a
 * test matters.
 */
#include "platform/kx_named_event.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/kx_environment.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

class NamedEventTest : public ::testing::Test {
 protected:
  // Waits for a forked child, bounded; its exit code, or -1.
  static int child_exit_code(pid_t child) {
    int status = 0;
    // WNOHANG keeps each poll from blocking. A child that outlives the bound is killed first, so
    // the blocking waitpid after it returns soon and leaves no zombie.
    if (testing::wait_until([&] { return ::waitpid(child, &status, WNOHANG) == child; }))
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }

  TkxScopedRuntimeDir m_runtime{"kx_event_test"};
  // Refers into m_runtime, so m_runtime has to stay declared first.
  TkxMapEnvironment& m_env = m_runtime.env;
  const std::string m_dir = m_runtime.path();
  const std::string m_active = "Local\\kx_test_active_v1_s0";
  const std::string m_inactive = "Local\\kx_test_inactive_v1_s0";
};

TEST_F(NamedEventTest, OneSetReleasesOneWait) {
  TkxNamedEvent event(m_active);
  ASSERT_TRUE(event.valid());
  EXPECT_EQ(event.wait(0), TkxEventWait::ew_timeout);  // created unsignalled
  EXPECT_TRUE(event.set());
  EXPECT_TRUE(event.set());  // a second set while signalled adds nothing
  EXPECT_EQ(event.wait(0), TkxEventWait::ew_signaled);
  // The state is a flag, not a count: the wait above swapped it from 1 to 0, so two sets leave
  // nothing here.
  EXPECT_EQ(event.wait(30), TkxEventWait::ew_timeout);
}

TEST_F(NamedEventTest, TwoOpeningsOfOneNameShareTheEventAndNamesStayApart) {
  TkxNamedEvent first(m_active);
  TkxNamedEvent second(m_active);
  TkxNamedEvent other(m_inactive);
  first.set();
  EXPECT_EQ(other.wait(0), TkxEventWait::ew_timeout);
  EXPECT_EQ(second.wait(0), TkxEventWait::ew_signaled);
  EXPECT_EQ(first.wait(0), TkxEventWait::ew_timeout);
}

TEST_F(NamedEventTest, WaitAnyTakesOnlyTheSignalledEvent) {
  TkxNamedEvent active(m_active);
  TkxNamedEvent inactive(m_inactive);
  TkxNamedEvent* both[] = {&active, &inactive};
  std::size_t index = 99;
  EXPECT_EQ(TkxNamedEvent::wait_any(both, 2, 20, index), TkxEventWait::ew_timeout);
  inactive.set();
  EXPECT_EQ(TkxNamedEvent::wait_any(both, 2, 1000, index), TkxEventWait::ew_signaled);
  EXPECT_EQ(index, 1u);
  active.set();
  inactive.set();
  EXPECT_EQ(TkxNamedEvent::wait_any(both, 2, 1000, index), TkxEventWait::ew_signaled);
  // The states are tried in array order and the first one found at 1 ends the search, so with both
  // set only entry 0 is cleared.
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(inactive.wait(0), TkxEventWait::ew_signaled);  // its signal was left alone
}

TEST_F(NamedEventTest, WaiterBlockedInAnotherThreadWakesOnSet) {
  TkxNamedEvent event(m_active);
  TkxEventWait result = TkxEventWait::ew_failed;
  std::thread waiter([&] {
    // A second opening gives the waiter its own mapping, so the wake has to travel through the
    // shared file rather than through one object.
    TkxNamedEvent own(m_active);
    result = own.wait(5000);
  });
  // Gives the waiter time to block. If it starts late it finds the state already at 1, so the
  // expected result does not hang on this pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  event.set();
  waiter.join();
  EXPECT_EQ(result, TkxEventWait::ew_signaled);
  EXPECT_EQ(event.wait(0), TkxEventWait::ew_timeout);
}

TEST_F(NamedEventTest, SignalsCrossProcesses) {
  TkxNamedEvent active(m_active);
  TkxNamedEvent inactive(m_inactive);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the names on its own, waits for the parent's signal,
    // answers on the other event and checks that the signal was used up.
    TkxNamedEvent a(m_active);
    TkxNamedEvent b(m_inactive);
    // The exit code tells the parent which step failed: 1 when no signal came, 2 when it was still
    // there after being taken.
    if (a.wait(5000) != TkxEventWait::ew_signaled) _exit(1);
    if (a.wait(50) != TkxEventWait::ew_timeout) _exit(2);
    b.set();
    // _exit leaves without running destructors or exit handlers that the child copied from the
    // parent's test run.
    _exit(0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  active.set();
  EXPECT_EQ(inactive.wait(5000), TkxEventWait::ew_signaled);
  EXPECT_EQ(child_exit_code(child), 0);
  EXPECT_EQ(active.wait(0), TkxEventWait::ew_timeout);
}

TEST_F(NamedEventTest, UnusableFolderGivesAnInvalidEvent) {
  // No folder can be created under /proc. The change comes before the event is built because the
  // constructor works out its path once.
  m_env.values["XDG_RUNTIME_DIR"] = "/proc/kx_no_such_folder";
  TkxNamedEvent event(m_active);
  EXPECT_FALSE(event.valid());
  EXPECT_FALSE(event.set());
  EXPECT_EQ(event.wait(0), TkxEventWait::ew_failed);
}

}  // namespace
}  // namespace kx
