/*
 * Holds a file under an exclusive flock for as long as its descriptor is open. create and claim
 * return an object only once the lock is taken, the reading and writing calls then work through
 * that one descriptor, and the destructor or remove ends the hold by closing it.
 */
#include "platform/kx_locked_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kx {

namespace {

bool write_whole(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again until none is left.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool lock_now(int fd) {
  for (;;) {
    // LOCK_NB makes a held lock fail at once instead of waiting; only an interrupted call is tried
    // again.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::unique_ptr<TkxLockedFile> TkxLockedFile::create(const std::string& path) {
  // O_EXCL fails on any existing name, a link included.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (!lock_now(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TkxLockedFile>(new TkxLockedFile(path, fd));
}

std::unique_ptr<TkxLockedFile> TkxLockedFile::claim(const std::string& path) {
  // The name may turn out to be a device or a terminal, so the open must neither wait nor adopt a
  // controlling terminal before fstat has judged it.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened {};
  struct stat named {};
  // Locked, the file must still be the one of that name: a holder removes
  // its file before it lets go, so a claimer that opened it just before
  // finds it unlinked (no links left) and takes nothing twice.
  const bool ok = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
                  lock_now(fd) && ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
                  ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
  if (!ok) {
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<TkxLockedFile>(new TkxLockedFile(path, fd));
}

TkxLockedFile::~TkxLockedFile() {
  if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::string> TkxLockedFile::read_all() {
  // Reads and writes share one file offset, so each operation sets its own first.
  if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_SET) < 0) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

bool TkxLockedFile::append(std::string_view bytes) {
  if (m_fd < 0 || ::lseek(m_fd, 0, SEEK_END) < 0) return false;
  return write_whole(m_fd, bytes);
}

bool TkxLockedFile::replace(std::string_view bytes) {
  // The old content is gone once the truncation succeeds, even if the write then fails.
  if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) < 0) return false;
  return write_whole(m_fd, bytes);
}

bool TkxLockedFile::remove() {
  if (m_fd < 0) return false;
  // Unlinked before the close, which claim relies on for its link count check. A name already gone
  // counts as removed.
  const bool removed = ::unlink(m_path.c_str()) == 0 || errno == ENOENT;
  ::close(m_fd);
  // Later calls on this object fail, and the destructor has nothing to close.
  m_fd = -1;
  return removed;
}

std::vector<std::string> folder_entries_with_prefix(const std::string& folder, std::string_view prefix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    // An empty prefix matches every entry, "." and ".." too.
    if (name.substr(0, prefix.size()) == prefix) names.emplace_back(name);
  }
  ::closedir(dir);
  // The order is bytewise, so "x-10" comes before "x-2".
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kx
