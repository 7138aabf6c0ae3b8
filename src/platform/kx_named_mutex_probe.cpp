#include "platform/kx_named_mutex_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/kx_named_mutex.h"

namespace kx {

bool named_mutex_exists(const std::string& name) {
  std::string path;
  try {
    path = named_object_path(name, ".lock");
  } catch (...) {
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == EACCES;
  // A holder keeps its process id in the file and clears it on release, so
  // an empty file or the id of a dead process means free, and the lock itself
  // is left alone (taking it even briefly would make a starting owner fail).
  char buf[32] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  bool held = false;
  if (n > 0) {
    char* end = nullptr;
    const long pid = std::strtol(buf, &end, 10);
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) {
      // The id may belong to an unrelated process by now; a shared lock that
      // cannot be had confirms a real holder.
      if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
      } else {
        held = errno == EWOULDBLOCK;
      }
    }
  }
  ::close(fd);
  return held;
}

}  // namespace kx
