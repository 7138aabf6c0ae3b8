/*
 * Carries stop signals out of the handler through a pipe: the handler writes the signal number as
 * one byte, and the watcher thread reads it and runs the callback. The handler finds the pipe
 * through a process-wide descriptor, which is why only one watcher can be active.
 */
#include "platform/kx_stop_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/kx_thread_priority.h"

namespace kx {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the destructor to wake the watcher; no signal has this number.
constexpr unsigned char kQuitByte = 0;

std::atomic<int> g_signal_write_fd{-1};

extern "C" void kx_stop_signal_handler(int signal_number) {
  // write() may change errno, and the interrupted code may be about to read its own value.
  const int saved_errno = errno;
  const int fd = g_signal_write_fd.load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

TkxStopSignalWatcher::TkxStopSignalWatcher(std::function<void(int)> on_stop) : m_on_stop(std::move(on_stop)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  m_read_fd = fds[0];
  m_write_fd = fds[1];
  // Published before the handlers are installed, so the first signal already finds the pipe.
  g_signal_write_fd.store(m_write_fd);
  struct sigaction action {};
  action.sa_handler = kx_stop_signal_handler;
  sigemptyset(&action.sa_mask);
  // Lets restartable system calls resume after the handler instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int signal_number : kStopSignals) ::sigaction(signal_number, &action, nullptr);
  m_installed = true;
  m_thread = std::thread([this] {
    name_current_thread("kx-stop-signal");
    watch();
  });
}

TkxStopSignalWatcher::~TkxStopSignalWatcher() {
  if (m_installed) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // Handlers go first, then the descriptor, then the quit byte; the pipe is closed only after
    // the join, since the watcher reads from it until then.
    for (int signal_number : kStopSignals) ::sigaction(signal_number, &action, nullptr);
    g_signal_write_fd.store(-1);
    const unsigned char byte = kQuitByte;
    [[maybe_unused]] const ssize_t written = ::write(m_write_fd, &byte, 1);
    if (m_thread.joinable()) m_thread.join();
  }
  if (m_read_fd >= 0) ::close(m_read_fd);
  if (m_write_fd >= 0) ::close(m_write_fd);
}

void TkxStopSignalWatcher::watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = ::read(m_read_fd, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    // End of file or a read error ends the thread just as the quit byte does.
    if (got <= 0 || byte == kQuitByte) return;
    if (m_on_stop) m_on_stop(static_cast<int>(byte));
  }
}

}  // namespace kx
