#pragma once
// Asking a background program to stop: SIGTERM, SIGINT and SIGHUP are turned
// into a call on a watcher thread of the program's own, where ordinary code
// (posting to a task loop, logging) is allowed. Programs started later get
// the default handling back, as with any caught signal.
#include <functional>
#include <thread>

namespace kx {

class TkxStopSignalWatcher {
 public:
  // One watcher per process. on_stop gets the signal number, once per signal.
  explicit TkxStopSignalWatcher(std::function<void(int)> on_stop);
  // Restores the default handling and ends the watcher thread.
  ~TkxStopSignalWatcher();
  TkxStopSignalWatcher(const TkxStopSignalWatcher&) = delete;
  TkxStopSignalWatcher& operator=(const TkxStopSignalWatcher&) = delete;

  bool installed() const { return m_installed; }

 private:
  void watch();

  std::function<void(int)> m_on_stop;
  int m_read_fd = -1;
  int m_write_fd = -1;
  bool m_installed = false;
  std::thread m_thread;
};

}  // namespace kx
