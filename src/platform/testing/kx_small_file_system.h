#pragma once
// Test support: a small file system of its own (a tmpfs of a given size)
// mounted on a folder, to be filled up on purpose. Mounting needs the right
// to (root, or CAP_SYS_ADMIN); without it available() is false, reason() says
// why and the test skips.
//
// The mount is made in a mount namespace of the calling thread's own: no
// other process on the machine sees it, it goes away with the test process
// even when the test does not end cleanly, and the programs the thread starts
// (posix_spawn from this thread) run on it. The thread stays in that
// namespace afterwards, which changes nothing for the tests that follow.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace kx {

class TkxSmallFileSystem {
 public:
  TkxSmallFileSystem(const std::string& folder, std::size_t bytes) : m_folder(folder) {
    if (::geteuid() != 0) {
      m_reason = "mounting a small file system needs root";
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
      m_reason = failure("unshare(CLONE_NEWNS)");
      return;
    }
    // Nothing mounted here may reach the namespace this one was copied from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      m_reason = failure("making the mounts private");
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      m_reason = failure("mounting a tmpfs on " + folder);
      return;
    }
    m_mounted = true;
  }
  ~TkxSmallFileSystem() {
    free_space();
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  TkxSmallFileSystem(const TkxSmallFileSystem&) = delete;
  TkxSmallFileSystem& operator=(const TkxSmallFileSystem&) = delete;

  bool available() const { return m_mounted; }
  const std::string& reason() const { return m_reason; }

  // Writes a file of its own until the file system has no room left; true
  // when a write failed for want of space (ENOSPC), as a full disk answers.
  bool fill() {
    const std::string path = filler_path();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    int error = 0;
    for (;;) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      // A short write leaves less than a block: the next one fails.
    }
    ::close(fd);
    return error == ENOSPC;
  }

  // Removes what fill() wrote.
  void free_space() {
    if (m_mounted) ::unlink(filler_path().c_str());
  }

 private:
  std::string filler_path() const { return m_folder + "/.filler"; }
  static std::string failure(const std::string& what) { return what + " failed: " + std::strerror(errno); }

  std::string m_folder;
  std::string m_reason;
  bool m_mounted = false;
};

}  // namespace kx
