/*
 * Checks the process table against processes whose state the tests control: the test program
 * itself, a file it maps, opens and then replaces, and a child it kills.
 */
#include "platform/kx_process_table.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "platform/kx_child_process.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_process.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

TEST(ProcessTable, DescribesThisProcess) {
  const auto self = static_cast<std::int32_t>(current_process_id());
  std::vector<TkxProcessEntry> all;
  ASSERT_TRUE(list_processes(all));
  const auto it = std::find_if(all.begin(), all.end(), [&](const TkxProcessEntry& e) { return e.pid == self; });
  ASSERT_NE(it, all.end());
  // The name has 17 characters, more than the 15 the kernel's short name can hold, so a match
  // shows that it came from the executable's path.
  EXPECT_EQ(it->name, "kx_platform_tests");
  EXPECT_EQ(process_name(self), "kx_platform_tests");
  EXPECT_TRUE(process_alive(self));
  EXPECT_FALSE(process_is_kernel_thread(self));
  std::uint32_t uid = 99999;
  EXPECT_TRUE(process_owner_uid(self, uid));
  EXPECT_EQ(uid, current_user_id());
  EXPECT_GT(process_start_ticks(self), 0u);
  EXPECT_EQ(process_name(0), "");
  EXPECT_FALSE(process_alive(-1));
}

TEST(ProcessTable, MappedOpenAndReplacedFiles) {
  TkxTempFolder folder("kx_table");
  const std::string path = folder.file("mapped.bin");
  ASSERT_TRUE(atomic_write_file(path, std::string(4096, 'm')));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  const auto self = static_cast<std::int32_t>(current_process_id());
  std::vector<TkxMappedFile> maps;
  // Starts non-zero so that the check below shows the call clearing it.
  std::uint32_t error = 1;
  ASSERT_TRUE(process_mapped_files(self, maps, error));
  EXPECT_EQ(error, 0u);
  // Captures maps by reference, so the same helper looks at the second reading after the
  // replacement.
  auto mapped = [&](bool deleted) {
    return std::any_of(maps.begin(), maps.end(),
                       [&](const TkxMappedFile& m) { return m.path == path && m.deleted == deleted; });
  };
  EXPECT_TRUE(mapped(false));
  std::vector<std::string> open;
  ASSERT_TRUE(process_open_files(self, open));
  EXPECT_NE(std::find(open.begin(), open.end(), path), open.end());
  // Replacing the file leaves the old one mapped under the same name, marked.
  ASSERT_TRUE(atomic_write_file(path, "new"));
  ASSERT_TRUE(process_mapped_files(self, maps, error));
  EXPECT_TRUE(mapped(true));
  ::munmap(map, 4096);
  ::close(fd);
}

TEST(ProcessTable, KillsAChild) {
  TkxChildProcessOptions options;
  // With exec, sleep takes over the shell's pid, so the signal hits the sleeping program itself
  // and leaves no grandchild behind.
  options.arguments = {"-c", "exec sleep 60"};
  std::uint32_t error = 0;
  auto child = TkxChildProcess::start("/bin/sh", options, error);
  ASSERT_TRUE(child);
  bool ended = false;
  EXPECT_TRUE(kill_process(child->pid(), 10000, ended));
  // Ended means dead, even before the parent collects it.
  EXPECT_TRUE(ended);
  // The child has not been waited for here, so it may still be a zombie, which must count as
  // ended.
  EXPECT_FALSE(process_alive(child->pid()));
  int code = 0;
  EXPECT_TRUE(child->wait_for_exit(10000, code));
  // A death by signal is reported as 128 plus its number; SIGKILL is 9, giving 137.
  EXPECT_EQ(code, 128 + 9);
}

}  // namespace
}  // namespace kx
