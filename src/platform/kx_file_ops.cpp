#include "platform/kx_file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kx_guid.h"

namespace kx {

namespace {
bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string parent_dir(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool force_directories(const std::string& path) {
  if (path.empty()) return false;
  if (directory_exists(path)) return true;
  const std::string parent = parent_dir(path);
  if (parent != path && !directory_exists(parent) && !force_directories(parent)) return false;
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return directory_exists(path);
}

std::optional<std::int64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> file_mtime_ms(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::optional<TkxFileIdentity> file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  TkxFileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::int64_t>(st.st_size);
  id.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

std::optional<std::string> read_file_bytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

TkxFileReadResult read_regular_file_bytes(const std::string& path, std::size_t max_bytes) {
  TkxFileReadResult result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error_number = errno;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.status = TkxFileReadStatus::read_failed;
    result.error_number = errno;
  } else if (!S_ISREG(st.st_mode)) {
    result.status = TkxFileReadStatus::not_regular;
  } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    result.status = TkxFileReadStatus::too_large;
  } else {
    result.status = TkxFileReadStatus::ok;
    result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        result.status = TkxFileReadStatus::read_failed;
        result.error_number = errno;
        break;
      }
      if (n == 0) break;
      if (result.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
        result.status = TkxFileReadStatus::too_large;
        break;
      }
      result.bytes.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (result.status != TkxFileReadStatus::ok) result.bytes.clear();
  return result;
}

std::string errno_text(int error_number) {
  return "errno " + std::to_string(error_number) + ": " + std::strerror(error_number);
}

std::string file_read_failure_text(const TkxFileReadResult& result, std::size_t max_bytes) {
  switch (result.status) {
    case TkxFileReadStatus::ok:
      return {};
    case TkxFileReadStatus::cannot_open:
      return "cannot open (" + errno_text(result.error_number) + ")";
    case TkxFileReadStatus::not_regular:
      return "not a regular file";
    case TkxFileReadStatus::too_large:
      return "larger than " + std::to_string(max_bytes) + " bytes";
    case TkxFileReadStatus::read_failed:
      return "cannot read (" + errno_text(result.error_number) + ")";
  }
  return {};
}

bool append_file_bytes(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write_all(fd, bytes);
  return ::close(fd) == 0 && ok;
}

bool atomic_write_file(const std::string& path, std::string_view bytes) {
  std::string tmp = path + ".tmp" + new_guid_string().substr(1, 8);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool move_file_no_overwrite(const std::string& from, const std::string& to) {
  // link(2) fails when the target exists, so no other writer's file is ever
  // replaced; across file systems fall back to copy and delete.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  if (!copy_file(from, to, false)) return false;
  ::unlink(from.c_str());
  return true;
}

bool move_file_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  if (!copy_file(from, to, true)) return false;
  ::unlink(from.c_str());
  return true;
}

bool copy_file(const std::string& from, const std::string& to, bool overwrite) {
  auto bytes = read_file_bytes(from);
  if (!bytes) return false;
  if (overwrite) return atomic_write_file(to, *bytes);
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write_all(fd, *bytes);
  if (::close(fd) != 0 || !ok) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace kx
