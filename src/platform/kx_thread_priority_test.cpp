#include "platform/kx_thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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
  if (before < 19) {
    EXPECT_GT(after, before);
  } else {
    EXPECT_EQ(after, 19);
  }
  EXPECT_EQ(own_nice_value(), process_before);
}

}  // namespace
}  // namespace kx
