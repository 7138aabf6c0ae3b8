/*
 * Turns object names into file paths and uses an exclusive flock on such a file as a mutex between
 * processes. The constructor only works out the path and keeps the error text if that throws;
 * acquire() opens the file on first use, polls for the lock and writes the process id as a mark.
 * release() empties the file and unlocks it but keeps the descriptor for the next acquire, and the
 * destructor closes it.
 */
#include "platform/kx_named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/kx_known_folders.h"
#include "platform/kx_os_error.h"
#include "platform/kx_process.h"
#include "platform/kx_text_codec.h"

namespace kx {

namespace {
// Writes each byte outside the kept set as % and two hex digits, so a slash in a name cannot reach
// another folder. As % is escaped too, different names stay different: "a b%" becomes "a%20b%25".
std::string sanitize(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  // Unsigned, so that bytes from 0x80 up index the hex table with 8 to 15 and not with a negative
  // number.
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-')
      out.push_back(static_cast<char>(c));
    else {
      static const char hex[] = "0123456789abcdef";
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string named_object_path(const std::string& name, const std::string& suffix) {
  // "Local\" objects live per logon session, "Global\" and bare names per user.
  std::string dir = runtime_dir();
  std::string bare = name;
  if (ascii_starts_with_ci(name, "Local\\")) {
    bare = name.substr(6);
    dir = join_path(dir, "session-" + std::to_string(current_session_id()));
    // Checked like the run-time folder itself: a planted or shared folder
    // would let another user hold our locks.
    ensure_private_dir(dir);
  } else if (ascii_starts_with_ci(name, "Global\\")) {
    bare = name.substr(7);
  }
  return join_path(dir, sanitize(bare) + suffix);
}

TkxNamedMutex::TkxNamedMutex(const std::string& name) {
  try {
    m_path = named_object_path(name, ".lock");
  } catch (const std::exception& error) {
    m_path.clear();
    m_path_error = error.what();
  } catch (...) {
    m_path.clear();
    m_path_error = "no lock file for " + name;
  }
}

TkxNamedMutex::~TkxNamedMutex() {
  release();
  if (m_fd >= 0) ::close(m_fd);
}

TkxMutexWait TkxNamedMutex::acquire(int timeout_ms) {
  m_last_error = 0;
  m_last_error_detail.clear();
  // Acquiring again is not counted: one release() frees the lock however often acquire()
  // succeeded.
  if (m_held) return TkxMutexWait::mw_acquired;
  if (m_path.empty()) return fail(kx_error_access_denied, m_path_error);
  if (m_fd < 0) {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
      const int code = errno;
      return fail(os_error_from_errno(code), "cannot open " + m_path + ": " + std::strerror(code));
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) break;
    // EWOULDBLOCK means another descriptor holds the lock and EINTR that a signal interrupted the
    // call; both are retried, anything else ends the wait.
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int code = errno;
      return fail(os_error_from_errno(code), "cannot lock " + m_path + ": " + std::strerror(code));
    }
    // Checked after the attempt, so a timeout of 0 still tries once.
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return TkxMutexWait::mw_timeout;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  m_held = true;
  // The owner keeps a mark in the file while it holds the lock and clears it
  // on release; a mark found on taking the lock was left by a holder that died.
  struct stat st {};
  // The size has to be read before the truncation below wipes the previous holder's mark.
  const bool abandoned = ::fstat(m_fd, &st) == 0 && st.st_size > 0;
  if (::ftruncate(m_fd, 0) == 0) {
    const std::string mark = std::to_string(current_process_id()) + "\n";
    (void)!::pwrite(m_fd, mark.data(), mark.size(), 0);
  }
  return abandoned ? TkxMutexWait::mw_abandoned : TkxMutexWait::mw_acquired;
}

TkxMutexWait TkxNamedMutex::fail(std::uint32_t error, std::string detail) {
  m_last_error = error;
  m_last_error_detail = std::move(detail);
  return TkxMutexWait::mw_failed;
}

// Empties the file while the lock is still held. In the opposite order, the truncation could wipe
// the mark a new owner had just written. Without a held lock it does nothing, so the destructor
// can call it unconditionally.
void TkxNamedMutex::release() {
  if (!m_held) return;
  (void)!::ftruncate(m_fd, 0);
  ::flock(m_fd, LOCK_UN);
  m_held = false;
}

}  // namespace kx
