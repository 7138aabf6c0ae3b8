#pragma once
// Test support: a child process that takes something another process can
// hold (a lock, a listening pipe) and keeps it until the test lets it go, so
// a test sees what a hold by another process looks like.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kx {

class TkxHoldingChild {
 public:
  // Reports whether the child took what it holds; returns once the test has
  // called release().
  using THeld = std::function<void(bool took)>;

  // Forks a child that runs hold(held) and ends when hold returns; hold calls
  // held once it has taken (or failed to take) the thing.
  explicit TkxHoldingChild(const std::function<void(const THeld&)>& hold) {
    if (::pipe(m_ready) != 0 || ::pipe(m_release) != 0) return;
    m_pid = ::fork();
    if (m_pid != 0) return;
    hold([this](bool took) {
      const char flag = took ? 'y' : 'n';
      (void)!::write(m_ready[1], &flag, 1);
      char dummy;
      (void)!::read(m_release[0], &dummy, 1);
    });
    _exit(0);
  }
  ~TkxHoldingChild() {
    release();
    for (int fd : {m_ready[0], m_ready[1], m_release[0], m_release[1]})
      if (fd >= 0) ::close(fd);
  }
  TkxHoldingChild(const TkxHoldingChild&) = delete;
  TkxHoldingChild& operator=(const TkxHoldingChild&) = delete;

  // Waits for the child's report: true when it took the thing.
  bool took() {
    char flag = 0;
    return m_pid > 0 && ::read(m_ready[0], &flag, 1) == 1 && flag == 'y';
  }
  // Lets the child go and waits until it has ended.
  void release() {
    if (m_pid <= 0) return;
    (void)!::write(m_release[1], "x", 1);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

 private:
  int m_ready[2] = {-1, -1};
  int m_release[2] = {-1, -1};
  pid_t m_pid = 0;
};

}  // namespace kx
