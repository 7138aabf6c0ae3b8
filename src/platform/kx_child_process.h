#pragma once
// A child program that the caller keeps track of: started with an adjusted
// environment and its output in a file, asked to stop, waited for, and its
// exit code read. (kx_process_spawn.h starts programs that live on their
// own.) Paths are UTF-8.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct TkxChildProcessOptions {
  std::vector<std::string> arguments;
  // Variables set (or replaced) on top of this process's environment.
  std::map<std::string, std::string> environment;
  // Variables removed from it.
  std::vector<std::string> unset_environment;
  // Standard output and error go to this file (appended); /dev/null when empty.
  std::string output_path;
  std::string working_dir;
  // Standard output and error go to a pipe that the caller drains with
  // read_output instead (output_path is then not used).
  bool capture_output = false;
};

enum class TkxOutputRead : std::uint8_t {
  or_data,   // bytes were appended
  or_idle,   // nothing arrived within the wait
  or_end,    // every writer has closed the pipe
  or_failed  // the pipe could not be read, or output is not captured
};

class TkxChildProcess {
 public:
  // Null with error (kx_os_error.h codes) when the program cannot be started.
  static std::unique_ptr<TkxChildProcess> start(const std::string& program_path, const TkxChildProcessOptions& options,
                                                std::uint32_t& error);
  // Kills a child that still runs and collects it.
  ~TkxChildProcess();
  TkxChildProcess(const TkxChildProcess&) = delete;
  TkxChildProcess& operator=(const TkxChildProcess&) = delete;

  std::int32_t pid() const { return m_pid; }
  // Asks the child to stop (SIGTERM).
  bool request_stop();
  void kill();
  // True with the exit code when the child ended within timeout_ms; a child
  // ended by a signal gives 128 + the signal number.
  bool wait_for_exit(int timeout_ms, int& exit_code);
  bool running();
  // With capture_output: appends at most max_bytes of the child's output that
  // are ready within timeout_ms (0: only what is ready now).
  TkxOutputRead read_output(std::string& buffer, std::size_t max_bytes, int timeout_ms);

 private:
  TkxChildProcess(std::int32_t pid, int output_fd) : m_pid(pid), m_output_fd(output_fd) {}
  bool collect(bool block);

  std::int32_t m_pid = 0;
  int m_output_fd = -1;
  bool m_exited = false;
  int m_exit_code = 0;
};

}  // namespace kx
