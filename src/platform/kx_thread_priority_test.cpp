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
  const TkxCase cases[] = {{"kx-pipe", "kx-pipe"}, {"kx-a-name-over-fifteen-bytes", "kx-a-name-over-"}};
  for (const TkxCase& c : cases) {
    std::string shown;
    bool named = false;
    std::thread worker([&] {
      named = name_current_thread(c.given);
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
