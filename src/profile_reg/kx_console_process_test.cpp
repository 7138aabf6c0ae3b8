#include "profile_reg/kx_console_process.h"

#include <gtest/gtest.h>

#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

// Every reading of the clock moves it on by a second, so a loop that checks
// its deadline on each pass meets it after a few passes whatever the speed.
class TkxSteppingClock final : public IkxClock {
 public:
  std::uint64_t now_ms() const override { return m_now += 1000; }

 private:
  mutable std::uint64_t m_now = 0;
};

class TkxScopedClock {
 public:
  explicit TkxScopedClock(IkxClock& clock) { set_current_clock(&clock); }
  ~TkxScopedClock() { set_current_clock(nullptr); }
};

TEST(RunProcess, WaitsForTheExitCodeOrNot) {
  TkxTempFolder folder("kx_run");
  std::uint32_t code = 0;
  EXPECT_TRUE(run_process("/bin/sh", {"-c", "pwd > out.txt; exit 7"}, true, folder.path(), code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(read_file_bytes(folder.file("out.txt")).value_or(""), folder.path() + "\n");
  EXPECT_TRUE(run_process("/bin/sh", {"-c", "exit 3"}, false, "", code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(run_process(folder.file("missing"), {}, true, "", code));
  EXPECT_EQ(code, kx_exit_code_none);
}

TEST(RunProcessCapture, CollectsOutputAndExitCode) {
  std::uint32_t code = 0;
  std::string output;
  // Output written just before the end is not lost; standard error is captured too.
  ASSERT_TRUE(run_process_capture("/bin/sh", {"-c", "printf 'a,b\\n'; printf 'err' >&2; exit 4"}, code, output));
  EXPECT_EQ(code, 4u);
  EXPECT_EQ(output, "a,b\nerr");
  ASSERT_TRUE(run_process_capture("/bin/sh", {"-c", "head -c 100000 /dev/zero"}, code, output));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(output.size(), 100000u);
  EXPECT_FALSE(run_process_capture("/nonexistent/program", {}, code, output));
  EXPECT_EQ(code, kx_exit_code_none);
}

TEST(RunProcessCapture, TooMuchOutputEndsTheChild) {
  std::uint32_t code = 0;
  std::string output;
  EXPECT_FALSE(run_process_capture("/bin/sh", {"-c", "head -c 9000000 /dev/zero; sleep 30"}, code, output));
  EXPECT_EQ(code, kx_capture_too_large);
  EXPECT_EQ(output, "");
}

TEST(RunProcessCapture, ALongRunEndsTheChild) {
  TkxSteppingClock clock;
  TkxScopedClock scoped(clock);
  std::uint32_t code = 0;
  std::string output;
  EXPECT_FALSE(run_process_capture("/bin/sh", {"-c", "echo started; exec sleep 60"}, code, output));
  EXPECT_EQ(code, kx_capture_timed_out);
}

}  // namespace
}  // namespace kx
