#pragma once
// Cross-process named mutexes, held as flock(2) locks on files in
// runtime_dir(). A holder that died releases its lock with its descriptor; the
// next owner is told it took an abandoned lock when the previous owner did not
// release it cleanly.
#include <cstdint>
#include <string>

namespace kx {

enum class TkxMutexWait : std::uint8_t {
  mw_acquired,   // owned
  mw_abandoned,  // owned; the previous holder died while holding it
  mw_timeout,    // not owned
  mw_failed      // not owned; the lock file could not be opened
};

class TkxNamedMutex {
 public:
  // name: the object's name, e.g. "Local\\VireluneIme_Config_v1"; characters
  // outside [A-Za-z0-9_.-] are mapped so any name gives one file.
  explicit TkxNamedMutex(const std::string& name);
  ~TkxNamedMutex();  // releases when held
  TkxNamedMutex(const TkxNamedMutex&) = delete;
  TkxNamedMutex& operator=(const TkxNamedMutex&) = delete;

  // timeout_ms < 0 waits forever, 0 tries once.
  TkxMutexWait acquire(int timeout_ms);
  bool try_acquire() {
    auto r = acquire(0);
    return r == TkxMutexWait::mw_acquired || r == TkxMutexWait::mw_abandoned;
  }
  void release();
  bool held() const { return m_fd >= 0 && m_held; }
  const std::string& file_path() const { return m_path; }
  // Why the last acquire failed: a kx_os_error.h code (access denied when no
  // lock file could be named, e.g. the run-time folder was refused) and a
  // description; 0 and empty after a success or a time-out.
  std::uint32_t last_error() const { return m_last_error; }
  const std::string& last_error_detail() const { return m_last_error_detail; }

 private:
  TkxMutexWait fail(std::uint32_t error, std::string detail);

  std::string m_path;
  std::string m_path_error;
  std::uint32_t m_last_error = 0;
  std::string m_last_error_detail;
  int m_fd = -1;
  bool m_held = false;
};

// A lock-file path for a named object in runtime_dir().
std::string named_object_path(const std::string& name, const std::string& suffix);

}  // namespace kx
