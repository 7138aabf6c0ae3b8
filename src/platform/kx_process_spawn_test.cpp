/*
 * Starts real programs and checks what they saw from the inside. A shell script writes its folder,
 * arguments, descriptors and session to a file, which the test polls for because the start does
 * not wait. Further cases cover refused starts and the lookup of program paths.
 */
#include "platform/kx_process_spawn.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_module_location.h"
#include "platform/kx_os_error.h"
#include "platform/testing/kx_test_environment.h"
#include "platform/testing/kx_test_wait.h"

namespace kx {
namespace {

class ProcessSpawnTest : public ::testing::Test {
 protected:
  // Takes the file as finished once it ends in a newline; if that does not happen in time, the
  // result is empty and the caller's comparisons fail.
  std::string wait_for_file(const std::string& path) {
    std::string text;
    testing::wait_until([&] {
      const auto bytes = read_file_bytes(path);
      if (!bytes || bytes->empty() || bytes->back() != '\n') return false;
      text = *bytes;
      return true;
    });
    return text;
  }
  TkxTempFolder m_folder{"kx_spawn_test"};
  const std::string m_dir = m_folder.path();
};

TEST_F(ProcessSpawnTest, ProgramRunsDetachedInItsFolderWithItsArguments) {
  const std::string script = m_dir + "/probe.sh";
  {
    std::ofstream out(script);
    // Folder, arguments, and whether descriptor 5 (open in the parent) leaked.
    out << "#!/bin/sh\n"
           "if [ -e /proc/self/fd/5 ]; then leak=yes; else leak=no; fi\n"
           "echo \"$(pwd) $1 $2 $leak $(ps -o sid= -p $$ | tr -d ' ') $$\" > out.txt.tmp\n"
           "mv out.txt.tmp out.txt\n";
  }
  ::chmod(script.c_str(), 0700);
  // dup2 leaves the new descriptor without close-on-exec, so the child would inherit 5 unless the
  // spawn closes it.
  const int held = ::dup2(::open("/dev/null", O_RDONLY), 5);
  const TkxSpawnResult r = spawn_detached_program(script, {"one", "two words"}, m_dir);
  ::close(held);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_GT(r.pid, 0);
  std::istringstream line(wait_for_file(m_dir + "/out.txt"));
  std::string folder, first, second_a, second_b, leak, sid, pid;
  // The quoted argument arrives as two tokens. Had it been split on the way, $2 would be "two"
  // alone and the later fields would move up by one.
  line >> folder >> first >> second_a >> second_b >> leak >> sid >> pid;
  EXPECT_EQ(folder, m_dir);
  EXPECT_EQ(first, "one");
  EXPECT_EQ(second_a + " " + second_b, "two words");
  EXPECT_EQ(leak, "no");
  EXPECT_EQ(pid, std::to_string(r.pid));
  // The leader of a session has its own process id as session id.
  EXPECT_EQ(sid, pid);  // a session of its own
}

TEST_F(ProcessSpawnTest, MissingOrUnusableProgramsAreNotStarted) {
  struct Case {
    std::string path;
    std::uint32_t error;
  };
  const std::string plain = m_dir + "/not_executable";
  std::ofstream(plain) << "data";
  ::chmod(plain.c_str(), 0600);
  // The second file exists but has no execute bit, which even root needs to run it.
  const Case cases[] = {
      {m_dir + "/absent_program", kx_error_file_not_found},
      {plain, kx_error_access_denied},
      {"", kx_error_invalid_parameter},
  };
  for (const Case& c : cases) {
    const TkxSpawnResult r = spawn_detached_program(c.path, {}, {});
    EXPECT_FALSE(r.started) << c.path;
    EXPECT_EQ(r.error, c.error) << c.path;
  }
}

TEST_F(ProcessSpawnTest, ProgramsBesideTheExecutableAndProcessImages) {
  EXPECT_EQ(program_path_beside_executable("virelune_ime_tray_host"), program_dir() + "/virelune_ime_tray_host");
  const std::string self = executable_path();
  EXPECT_FALSE(self.empty());
  EXPECT_EQ(process_image_path(static_cast<std::int32_t>(getpid())), self);
  // The function is linked into the test program, so its address belongs to that executable.
  EXPECT_EQ(module_path_of_address(reinterpret_cast<const void*>(&program_path_beside_executable)), self);
  EXPECT_TRUE(process_image_path(0).empty());
  EXPECT_TRUE(loaded_module_path("kx_surely_not_loaded.so").empty());
  // Library names are matched without regard to case.
  EXPECT_FALSE(loaded_module_path("LIBC.SO.6").empty());
}

}  // namespace
}  // namespace kx
