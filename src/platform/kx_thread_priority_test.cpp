/*
 * Checks that lowering the priority, shortening the time slice and naming affect the calling
 * thread alone. Each test makes the change on a worker thread and reads the state back from the
 * kernel, then compares the test's own thread with what it was before. The results travel in plain
 * variables, so they are read after the join.
 */
#include "platform/kx_thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>

namespace kx {
namespace {

// On Linux a thread id given to getpriority yields that one thread's nice value, not a value for
// the whole process.
int own_nice_value() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(ThreadPriority, LowersOnlyTheCallingThread) {
  const int process_before = own_nice_value();
  int before = 0;
  int after = 0;
  bool lowered = false;
  std::thread worker([&] {
    before = own_nice_value();
    lowered = lower_current_thread_priority();
    after = own_nice_value();
  });
  worker.join();
  ASSERT_TRUE(lowered);
  // Far enough below the normal threads that they get most of a shared core.
  EXPECT_EQ(after, std::min(before + 10, 19));
  EXPECT_EQ(own_nice_value(), process_before);
}

// The calling thread's time slice as the kernel shows it, in nanoseconds;
// -1 where it shows none (kernels before 6.12).
long long own_slice_ns() {
  std::ifstream in("/proc/thread-self/sched");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("se.slice", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    // std::stoll skips the blanks between the colon and the number.
    return colon == std::string::npos ? -1 : std::stoll(line.substr(colon + 1));
  }
  return -1;
}

TEST(ThreadPriority, ShortensOnlyTheCallingThreadsSliceKeepingItsNiceValue) {
  if (own_slice_ns() < 0) GTEST_SKIP() << "this kernel shows no thread time slice";
  const long long main_before = own_slice_ns();
  long long before = 0;
  long long after = 0;
  long long started_later = 0;
  int nice_before = 0;
  int nice_after = 0;
  bool shortened = false;
  std::thread worker([&] {
    // A background thread's nice value stays what it was.
    lower_current_thread_priority();
    // Read after the lowering, so the comparison covers a nice value other than the usual one.
    nice_before = own_nice_value();
    before = own_slice_ns();
    shortened = shorten_current_thread_slice();
    after = own_slice_ns();
    nice_after = own_nice_value();
    // Started after the shortening, to show that a new thread does not inherit the short slice.
    std::thread child([&] { started_later = own_slice_ns(); });
    child.join();
  });
  worker.join();
  ASSERT_TRUE(shortened);
  EXPECT_EQ(after, static_cast<long long>(k_short_thread_slice_ns));
  EXPECT_LT(after, before);
  EXPECT_EQ(nice_after, nice_before);
  // Threads it starts, and the others, keep the normal slice.
  EXPECT_EQ(started_later, before);
  EXPECT_EQ(own_slice_ns(), main_before);
}

TEST(ThreadPriority, NamesOnlyTheCallingThreadCuttingLongNames) {
  const auto comm = [](pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
  };
  const pid_t main_tid = static_cast<pid_t>(::syscall(SYS_gettid));
  const std::string main_before = comm(main_tid);
  struct TkxCase {
    const char* given;
    const char* shown;
  };
  // The second name is cut after 15 bytes, since the kernel's 16 include the ending zero.
  const TkxCase cases[] = {{"kx-pipe", "kx-pipe"}, {"kx-a-name-over-fifteen-bytes", "kx-a-name-over-"}};
  for (const TkxCase& c : cases) {
    std::string shown;
    bool named = false;
    std::thread worker([&] {
      named = name_current_thread(c.given);
      // The worker reads its own entry while it still runs; the entry disappears when the thread
      // ends.
      shown = comm(static_cast<pid_t>(::syscall(SYS_gettid)));
    });
    worker.join();
    EXPECT_TRUE(named) << c.given;
    EXPECT_EQ(shown, c.shown);
  }
  EXPECT_EQ(comm(main_tid), main_before);
}

}  // namespace
}  // namespace kx
