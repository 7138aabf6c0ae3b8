/*
 * File operations on POSIX calls that report failure through their results. Three kinds of access
 * differ in how far they rely on a path: plain ones follow links, the client ones walk the path
 * from the root without following a link and accept only the user's own regular files, and
 * appending refuses a link at the last name. Replacing writes go to a temporary file beside the
 * target, which is flushed and then renamed, so a reader finds the old content or the whole new
 * one. Moves try a link or rename first and copy only when that cannot work.
 */
#include "platform/kx_file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kx_guid.h"

namespace kx {

namespace {
// write may take fewer bytes than asked: if 4 of 10 go out, the next call starts 4 further on with
// 6 left. An interrupted call is repeated. On false, errno is still that of the failed write, and
// write_client_file reports it.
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

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".".
std::string parent_dir(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

// stat follows links, so a link to a regular file counts and a dangling one does not.
bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directory_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates missing parents first by recursion: for "/a/b/c" with only "/a" present, "/a/b" is made
// and then "c". The comparison of parent with path ends the recursion at "/" and ".", which are
// their own parents. The mode is still subject to the umask.
bool force_directories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (directory_exists(path)) return true;
  const std::string parent = parent_dir(path);
  if (parent != path && !directory_exists(parent) && !force_directories(parent, mode)) return false;
  // Another process may have made the folder since the check, so EEXIST is no failure; the last
  // line then tells a folder from a file of that name.
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
  return directory_exists(path);
}

namespace {

// Drops the group's and others' bits of one entry this user owns; links and
// other users' files are left alone.
void narrow_entry(const std::string& path, const struct stat& st) {
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
  // chmod follows links, so a link has to be turned away before it. The mask then keeps the
  // owner's bits and the special ones: 0644 becomes 0600 and 0755 becomes 0700.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
  ::chmod(path.c_str(), st.st_mode & 07700);
}

// Narrows the entry itself and then descends. An entry reached with depth 0 is still narrowed but
// not opened, so a start at 4 covers four levels below the path. Entries that cannot be read are
// passed over silently.
void narrow_tree(const std::string& path, int depth) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  narrow_entry(path, st);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || depth <= 0) return;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    narrow_tree(path + "/" + name, depth - 1);
  }
  ::closedir(dir);
}

}  // namespace

void narrow_to_owner_only(const std::string& path) {
  // The profile is shallow: the folder, data/ and logs/ with their files.
  constexpr int kDepth = 4;
  if (!path.empty()) narrow_tree(path, kDepth);
}

// Creates the database file empty with the private mode, so that whoever opens it afterwards finds
// it already narrow. It should therefore run before the database is opened.
void prepare_private_database_file(const std::string& path) {
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(kx_private_file_mode));
  if (fd >= 0) {
    ::close(fd);
  } else {
    // Usually the file existed already and is narrowed instead. When lstat fails too, as with a
    // missing folder, nothing happens and the caller is not told.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) narrow_entry(path, st);
  }
  // SQLite's companion files are only narrowed when present, not created.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string companion = path + suffix;
    struct stat st {};
    if (::lstat(companion.c_str(), &st) == 0) narrow_entry(companion, st);
  }
}

// Uses lstat, so for a link these are the bits of the link itself, while the size and time
// functions below follow it.
std::optional<unsigned> file_mode_bits(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

std::optional<std::int64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> file_mtime_ms(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Whole milliseconds, cut off: 12 s and 345678900 ns give 12345.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Device and inode change when another file is renamed over the path, even if size and time happen
// to match; size and time reveal most edits in place.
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

// Reads until read answers 0 instead of relying on the reported size, so files that report size 0,
// such as those in /proc, arrive whole. An error drops what was read so far.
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

namespace {

// Reads an open file to its end (and closes it) when it is a regular file of
// at most max_bytes and, with owned_only, the caller's own.
TkxFileReadResult read_opened_file(int fd, std::size_t max_bytes, bool owned_only) {
  TkxFileReadResult result;
  struct stat st {};
  // The checks ask the open descriptor, not the path, so they describe the very file that is read
  // even if the name is changed meanwhile.
  if (::fstat(fd, &st) != 0) {
    result.status = TkxFileReadStatus::read_failed;
    result.error_number = errno;
  } else if (!S_ISREG(st.st_mode)) {
    result.status = TkxFileReadStatus::not_regular;
  } else if (owned_only && st.st_uid != ::geteuid()) {
    result.status = TkxFileReadStatus::not_owned;
  } else if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    result.status = TkxFileReadStatus::too_large;
  } else {
    result.status = TkxFileReadStatus::ok;
    // The size was checked just above, so this reserves at most max_bytes.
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
      // The file can grow after fstat: with a limit of 100 and 90 bytes reported, the read still
      // stops once the total would pass 100. Exactly 100 is accepted.
      if (result.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
        result.status = TkxFileReadStatus::too_large;
        break;
      }
      result.bytes.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // A failed result carries no partial content.
  if (result.status != TkxFileReadStatus::ok) result.bytes.clear();
  return result;
}

}  // namespace

TkxFileReadResult read_regular_file_bytes(const std::string& path, std::size_t max_bytes) {
  TkxFileReadResult result;
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check could
  // refuse it. O_NOCTTY keeps a terminal from becoming the controlling one. Links are followed
  // here and the owner does not matter.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error_number = errno;
    return result;
  }
  return read_opened_file(fd, max_bytes, false);
}

namespace {

// A folder of a client's path, reached from the root one component at a time
// without following a link. fd is -1 on failure, with status and errno.
struct TkxWalkedFolder {
  // Owned by the caller, who must close it. It is an O_PATH handle, good for openat and fstatat
  // but not for reading.
  int fd = -1;
  std::string name;  // the last component, left for the caller to open
  TkxFileReadStatus status = TkxFileReadStatus::ok;
  int error_number = 0;
};

// Tells a link from other causes after an open has failed. It makes a system call of its own, so
// callers save errno first.
bool is_link_at(int dir_fd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// O_NOFOLLOW covers only the last component of a path, so each folder is opened separately,
// relative to the one before. "/home/u//./f.txt" yields the parts home, u and f.txt, and ends with
// fd on /home/u and name f.txt. A ".." is kept and opened like any other folder.
TkxWalkedFolder walk_to_folder(const std::string& path) {
  TkxWalkedFolder walk;
  if (path.empty() || path.front() != '/') {
    walk.status = TkxFileReadStatus::not_absolute;
    return walk;
  }
  std::vector<std::string> parts;
  std::size_t start = 1;
  // After a trailing slash start equals the size; substr then gives an empty part, which is
  // skipped.
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.empty() || path.back() == '/') {
    walk.status = TkxFileReadStatus::not_regular;  // names a folder
    return walk;
  }
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    walk.status = TkxFileReadStatus::cannot_open;
    walk.error_number = errno;
    return walk;
  }
  // Stops before the last part, which the caller opens. For a file directly under the root the
  // loop does not run and fd stays on "/". Each folder is closed only after the next has been
  // opened through it.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      walk.status = is_link_at(fd, parts[i]) ? TkxFileReadStatus::link_in_path : TkxFileReadStatus::cannot_open;
      walk.error_number = error;
      ::close(fd);
      return walk;
    }
    ::close(fd);
    fd = next;
  }
  walk.fd = fd;
  walk.name = parts.back();
  return walk;
}

}  // namespace

TkxFileReadResult read_client_file_bytes(const std::string& path, std::size_t max_bytes) {
  TkxFileReadResult result;
  TkxWalkedFolder folder = walk_to_folder(path);
  if (folder.fd < 0) {
    result.status = folder.status;
    result.error_number = folder.error_number;
    return result;
  }
  // The name is resolved inside the folder already held, so changes to the path above it no longer
  // matter.
  const int fd = ::openat(folder.fd, folder.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Only errno is set here; the status keeps its default unless the name turns out to be a link.
    result.error_number = errno;
    if (is_link_at(folder.fd, folder.name)) result.status = TkxFileReadStatus::link_in_path;
    ::close(folder.fd);
    return result;
  }
  ::close(folder.fd);
  return read_opened_file(fd, max_bytes, true);
}

// Checks what is at the target, writes a temporary file in the same folder and renames it over the
// name. All steps go through the one folder handle, so the path is walked only once.
TkxFileWriteResult write_client_file(const std::string& path, std::string_view bytes) {
  TkxFileWriteResult result;
  TkxWalkedFolder folder = walk_to_folder(path);
  if (folder.fd < 0) {
    // Carries the reasons of the walk over to the write's own status; a folder that could not be
    // opened becomes write_failed.
    switch (folder.status) {
      case TkxFileReadStatus::not_absolute: result.status = TkxFileWriteStatus::not_absolute; break;
      case TkxFileReadStatus::link_in_path: result.status = TkxFileWriteStatus::link_in_path; break;
      case TkxFileReadStatus::not_regular: result.status = TkxFileWriteStatus::not_regular; break;
      default: result.status = TkxFileWriteStatus::write_failed; break;
    }
    result.error_number = folder.error_number;
    return result;
  }
  // A file already there is replaced only when it is the user's own regular
  // file; the rename below replaces a link planted meanwhile, never follows it.
  struct stat st {};
  // When the lookup fails, normally because there is no such file yet, the write goes ahead.
  if (::fstatat(folder.fd, folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    TkxFileWriteStatus refusal = TkxFileWriteStatus::ok;
    if (S_ISLNK(st.st_mode)) {
      refusal = TkxFileWriteStatus::link_in_path;
    } else if (!S_ISREG(st.st_mode)) {
      refusal = TkxFileWriteStatus::not_regular;
    } else if (st.st_uid != ::geteuid()) {
      refusal = TkxFileWriteStatus::not_owned;
    }
    if (refusal != TkxFileWriteStatus::ok) {
      ::close(folder.fd);
      result.status = refusal;
      return result;
    }
  }
  // For "a.txt" this is ".a.txt.tmp" and eight characters of a new GUID, skipping its first.
  // O_EXCL makes a clash of names fail instead of reusing the file.
  const std::string tmp = "." + folder.name + ".tmp" + new_guid_string().substr(1, 8);
  const int fd = ::openat(folder.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(kx_private_file_mode));
  if (fd < 0) {
    result.error_number = errno;
    ::close(folder.fd);
    return result;
  }
  // The data is flushed before the rename; otherwise a crash could leave the final name on an
  // incomplete file.
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) result.error_number = errno;
  // close can report a late write error. It counts only when nothing failed earlier, so the first
  // errno is kept.
  if (::close(fd) != 0 && ok) {
    ok = false;
    result.error_number = errno;
  }
  if (ok && ::renameat(folder.fd, tmp.c_str(), folder.fd, folder.name.c_str()) == 0) {
    result.status = TkxFileWriteStatus::ok;
  } else {
    // Set only when the rename was what failed, and before the cleanup calls can change errno.
    if (ok) result.error_number = errno;
    ::unlinkat(folder.fd, tmp.c_str(), 0);
  }
  ::close(folder.fd);
  return result;
}

std::string file_write_failure_text(const TkxFileWriteResult& result) {
  switch (result.status) {
    case TkxFileWriteStatus::ok: return {};
    case TkxFileWriteStatus::not_absolute: return "not an absolute path";
    case TkxFileWriteStatus::link_in_path: return "a symbolic link in the path";
    case TkxFileWriteStatus::not_owned: return "the file there is another user's";
    case TkxFileWriteStatus::not_regular: return "not a regular file";
    case TkxFileWriteStatus::write_failed: return "cannot write (" + errno_text(result.error_number) + ")";
  }
  return {};
}

std::string errno_text(int error_number) {
  return "errno " + std::to_string(error_number) + ": " + std::strerror(error_number);
}

// max_bytes must be the limit given to the read, since the result does not carry it.
std::string file_read_failure_text(const TkxFileReadResult& result, std::size_t max_bytes) {
  switch (result.status) {
    case TkxFileReadStatus::ok: return {};
    case TkxFileReadStatus::cannot_open: return "cannot open (" + errno_text(result.error_number) + ")";
    case TkxFileReadStatus::not_regular: return "not a regular file";
    case TkxFileReadStatus::too_large: return "larger than " + std::to_string(max_bytes) + " bytes";
    case TkxFileReadStatus::read_failed: return "cannot read (" + errno_text(result.error_number) + ")";
    case TkxFileReadStatus::not_absolute: return "not an absolute path";
    case TkxFileReadStatus::link_in_path: return "a symbolic link in the path";
    case TkxFileReadStatus::not_owned: return "another user's file";
  }
  return {};
}

bool append_file_bytes(const std::string& path, std::string_view bytes, unsigned mode) {
  // Never through a link at the name, never into a FIFO or device (opened
  // without blocking, then refused), never into another user's file: a log
  // path in a shared folder such as /tmp may have been planted.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  // O_APPEND places each write at the current end, also with several writers. A false answer may
  // still leave part of the bytes in the file.
  const bool ok = write_all(fd, bytes);
  return ::close(fd) == 0 && ok;
}

// Answers only for a path that is itself a link. The whole chain is resolved, so the result does
// not end in a link and append_file_bytes, which refuses one, can take it.
std::optional<std::string> own_file_behind_link(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string target(resolved);
  // realpath allocated this buffer, so it is released with free once copied.
  std::free(resolved);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  return target;
}

// The temporary file lies beside the target because rename works only within one file system. The
// new file has the given mode, not that of the file it replaces, and a link at path is replaced,
// not followed.
bool atomic_write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  std::string tmp = path + ".tmp" + new_guid_string().substr(1, 8);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool rename_no_overwrite(const std::string& from, const std::string& to) {
  // An existing target fails with EEXIST and is not retried. A folder can be moved only by this
  // call: in the fallback link refuses it and copy_file cannot read it.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag: a file still moves without overwriting.
  if (errno == EINVAL || errno == ENOSYS) return move_file_no_overwrite(from, to);
  return false;
}

// False also when nothing is there, so it does not mean that the path is a file.
bool names_other_than_a_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool move_file_no_overwrite(const std::string& from, const std::string& to) {
  // link(2) fails when the target exists, so no other writer's file is ever
  // replaced; across file systems fall back to copy and delete.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  // Other failures, such as a different file system or one without hard links, go on to the copy,
  // which creates the target with O_EXCL and so keeps the rule.
  if (errno == EEXIST) return false;
  if (!copy_file(from, to, false)) return false;
  ::unlink(from.c_str());
  return true;
}

bool move_file_replace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // EXDEV means the two paths are on different file systems; any other error is final. The copy
  // gets copy_file's default mode, not that of the source.
  if (errno != EXDEV) return false;
  if (!copy_file(from, to, true)) return false;
  ::unlink(from.c_str());
  return true;
}

// Holds the whole file in memory and carries over only its bytes, not its times, owner or mode.
bool copy_file(const std::string& from, const std::string& to, bool overwrite, unsigned mode) {
  auto bytes = read_file_bytes(from);
  if (!bytes) return false;
  if (overwrite) return atomic_write_file(to, *bytes, mode);
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  const bool ok = write_all(fd, *bytes);
  // close comes first in the condition so that it runs even after a failed write. The partial file
  // may be removed because O_EXCL proved that this call created it.
  if (::close(fd) != 0 || !ok) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

// Removes a link itself, not its target; a folder or a missing name gives false.
bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace kx
