#pragma once
// Test support: a child process that holds a file mapped (as a process that
// loaded a library does) until it is ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kx {

class TkxMappingChild {
 public:
  // Forks a child that maps the first page of the file and waits; pid() is 0
  // when the child could not map it.
  explicit TkxMappingChild(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      void* map = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
      const char byte = map == MAP_FAILED ? 'n' : 'y';
      (void)!::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool mapped = child > 0 && ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    ::close(ready[0]);
    m_pid = child > 0 ? child : 0;
    if (!mapped) end();
  }
  ~TkxMappingChild() { end(); }
  TkxMappingChild(const TkxMappingChild&) = delete;
  TkxMappingChild& operator=(const TkxMappingChild&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(m_pid); }
  // Collects a child that was ended from outside; true when a signal ended it.
  bool collect_signalled() {
    if (m_pid <= 0) return false;
    int status = 0;
    const bool got = ::waitpid(m_pid, &status, 0) == m_pid;
    m_pid = 0;
    return got && WIFSIGNALED(status);
  }
  void end() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }

 private:
  pid_t m_pid = 0;
};

}  // namespace kx
