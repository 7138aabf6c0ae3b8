/*
 * Runs real /bin/sh children through TkxChildProcess and checks what comes back: exit codes, the
 * effect of signals, the environment, the working folder, the output file and the captured pipe.
 * Every test starts its own children. The variables that one test puts into this process are
 * removed again at its end.
 */
#include "platform/kx_child_process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

TEST(ChildProcess, ExitCodesAndStopRequests) {
  struct Case {
    const char* script;
    bool stop;
    int code;
  };
  // A shell that kills itself gives 128 + 9 = 137, and a stop request gives 128 + 15 = 143. The
  // exec makes sleep take over the shell's pid, so the signal reaches sleep itself and leaves no
  // orphan behind.
  const Case cases[] = {
      {"exit 0", false, 0},
      {"exit 3", false, 3},
      {"kill -KILL $$", false, 128 + 9},
      {"exec sleep 30", true, 128 + 15},  // a stop request ends it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    TkxChildProcessOptions options;
    options.arguments = {"-c", c.script};
    std::uint32_t error = 0;
    auto child = TkxChildProcess::start("/bin/sh", options, error);
    ASSERT_TRUE(child) << error;
    EXPECT_GT(child->pid(), 0);
    if (c.stop) {
      int early = -1;
      // The child has to outlast this wait, which shows that the later exit comes from the stop
      // request.
      EXPECT_FALSE(child->wait_for_exit(100, early));
      EXPECT_TRUE(child->running());
      EXPECT_TRUE(child->request_stop());
    }
    int code = -1;
    // The limit is well below the 30 seconds of sleep, so a stop request without effect fails here
    // instead of passing late.
    ASSERT_TRUE(child->wait_for_exit(10000, code));
    EXPECT_EQ(code, c.code);
    EXPECT_FALSE(child->running());
    // Asking again gives the same answer.
    int again = -1;
    // A zero timeout is enough because the first wait stored the code and the child is not waited
    // for twice.
    EXPECT_TRUE(child->wait_for_exit(0, again));
    EXPECT_EQ(again, c.code);
  }
}

TEST(ChildProcess, EnvironmentOutputAndFolder) {
  TkxTempFolder folder("kx_child");
  ::setenv("KX_CHILD_INHERITED", "kept", 1);
  ::setenv("KX_CHILD_REMOVED", "present", 1);
  TkxChildProcessOptions options;
  // "${KX_CHILD_REMOVED-none}" prints none only for an unset variable, so one that was merely
  // emptied would fail the comparison.
  options.arguments = {"-c",
                       "echo \"$KX_CHILD_SET|$KX_CHILD_INHERITED|${KX_CHILD_REMOVED-none}|$(pwd)\"; echo err >&2"};
  // KX_CHILD_INHERITED is also set in this process, as "kept"; seeing "replaced" proves that the
  // option wins over the inherited value.
  options.environment = {{"KX_CHILD_SET", "new value"}, {"KX_CHILD_INHERITED", "replaced"}};
  options.unset_environment = {"KX_CHILD_REMOVED"};
  options.output_path = folder.file("out.txt");
  options.working_dir = folder.path();
  std::uint32_t error = 0;
  auto child = TkxChildProcess::start("/bin/sh", options, error);
  ASSERT_TRUE(child) << error;
  int code = -1;
  ASSERT_TRUE(child->wait_for_exit(10000, code));
  EXPECT_EQ(code, 0);
  // The err line comes second because both streams append to one file and the shell runs the two
  // echo commands in turn.
  EXPECT_EQ(read_file_bytes(folder.file("out.txt")).value_or(""),
            "new value|replaced|none|" + folder.path() + "\nerr\n");
  ::unsetenv("KX_CHILD_INHERITED");
  ::unsetenv("KX_CHILD_REMOVED");
}

TEST(ChildProcess, MissingProgramIsReported) {
  std::uint32_t error = 0;
  auto child = TkxChildProcess::start("/nonexistent/kx_no_program", {}, error);
  EXPECT_FALSE(child);
  EXPECT_NE(error, 0u);
}

TEST(ChildProcess, DestroyingARunningChildEndsIt) {
  TkxTempFolder folder("kx_child");
  std::int32_t pid = 0;
  {
    TkxChildProcessOptions options;
    options.arguments = {"-c", "exec sleep 30"};
    std::uint32_t error = 0;
    auto child = TkxChildProcess::start("/bin/sh", options, error);
    ASSERT_TRUE(child);
    // Copied out because the child object is destroyed at the end of this block, and the check
    // below needs the number.
    pid = child->pid();
  }
  // Collected by the destructor: the pid no longer names our child.
  EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(ChildProcess, CapturedOutputIsReadUntilItsEnd) {
  TkxChildProcessOptions options;
  options.arguments = {"-c", "printf out; printf err >&2"};
  options.capture_output = true;
  std::uint32_t error = 0;
  auto child = TkxChildProcess::start("/bin/sh", options, error);
  ASSERT_TRUE(child) << error;
  std::string buffer;
  TkxOutputRead read = TkxOutputRead::or_idle;
  for (int i = 0; i < 1000 && read != TkxOutputRead::or_end; ++i) {
    // Two bytes at a time force the six bytes of "outerr" to arrive over several reads, so
    // appending is tested as well. The loop bound keeps a missing end from hanging the test.
    read = child->read_output(buffer, 2, 10000);
    ASSERT_NE(read, TkxOutputRead::or_failed);
  }
  EXPECT_EQ(buffer, "outerr");
  int code = -1;
  EXPECT_TRUE(child->wait_for_exit(10000, code));
  EXPECT_EQ(code, 0);
  // Without capture there is nothing to read.
  TkxChildProcessOptions plain;
  plain.arguments = {"-c", "exit 0"};
  auto other = TkxChildProcess::start("/bin/sh", plain, error);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->read_output(buffer, 16, 0), TkxOutputRead::or_failed);
}

}  // namespace
}  // namespace kx
