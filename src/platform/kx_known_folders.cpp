#include "platform/kx_known_folders.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/kx_environment.h"

namespace kx {

namespace {
std::string strip_trailing_slashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string home_dir() {
  if (auto h = get_env("HOME"); h && !h->empty()) return *h;
  if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

}  // namespace

void ensure_private_dir(const std::string& dir) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create run-time folder " + dir + ": " + std::strerror(errno));
  // Opened without following a link, and judged by what was opened: a folder
  // swapped in between cannot pass in place of the one checked. A path
  // descriptor needs no right to the folder itself, so another user's
  // private folder is named for what it is rather than failing to open.
  const int fd = ::open(dir.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    throw std::runtime_error("cannot examine run-time folder " + dir + ": " + std::strerror(error));
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  const int error = errno;
  ::close(fd);
  if (!stated) throw std::runtime_error("cannot examine run-time folder " + dir + ": " + std::strerror(error));
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error("run-time folder is not a folder: " + dir);
  if (st.st_uid != geteuid()) throw std::runtime_error("run-time folder is owned by another user: " + dir);
  // Never made private after the fact: whoever could enter it may have
  // planted lock files or sockets in it already.
  if ((st.st_mode & 077) != 0) throw std::runtime_error("run-time folder is open to others: " + dir);
}

std::string local_app_data_dir() {
  if (auto v = get_env("LOCALAPPDATA"); v && !v->empty()) return strip_trailing_slashes(*v);
  if (auto v = get_env("XDG_DATA_HOME"); v && !v->empty()) return strip_trailing_slashes(*v);
  return join_path(home_dir(), ".local/share");
}

std::string local_state_dir() {
  if (auto v = get_env("LOCALAPPDATA"); v && !v->empty()) return strip_trailing_slashes(*v);
  if (auto v = get_env("XDG_STATE_HOME"); v && !v->empty()) return strip_trailing_slashes(*v);
  return join_path(home_dir(), ".local/state");
}

std::string program_dir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string runtime_dir() {
  std::string base;
  if (auto v = get_env("XDG_RUNTIME_DIR"); v && !v->empty()) {
    base = join_path(strip_trailing_slashes(*v), "virelune");
  } else {
    base = "/tmp/virelune-" + std::to_string(geteuid());
  }
  ensure_private_dir(base);
  return base;
}

std::string join_path(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
  return b.front() == '/' ? a + b : a + "/" + b;
}

}  // namespace kx
