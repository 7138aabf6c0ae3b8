/*
 * Starts a program with posix_spawn and keeps its pid and, when output is captured, the read end
 * of a pipe. Exit status has one path: collect reaps the child once and stores the code, and
 * running, wait_for_exit and the destructor all go through it. The stored m_exited flag also
 * decides whether a signal may still be sent. Reading output does not depend on the exit, so the
 * pipe can be drained before or after the child is collected.
 */
#include "platform/kx_child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/kx_os_error.h"

extern char** environ;

namespace kx {

namespace {

// The order is inherited, then removed, then set, so a name that is in both lists ends up set.
// Each entry splits at its first '=': "A=b=c" becomes A with the value "b=c".
std::vector<std::string> child_environment(const TkxChildProcessOptions& options) {
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    values[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const std::string& name : options.unset_environment) values.erase(name);
  for (const auto& [name, value] : options.environment) values[name] = value;
  std::vector<std::string> result;
  result.reserve(values.size());
  for (const auto& [name, value] : values) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

std::unique_ptr<TkxChildProcess> TkxChildProcess::start(const std::string& program_path,
                                                        const TkxChildProcessOptions& options, std::uint32_t& error) {
  error = 0;
  int pipe_fds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of other programs started meanwhile; the dup2 below gives this
  // child a copy without the flag.
  if (options.capture_output && ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = os_error_from_errno(errno);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.capture_output) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  } else {
    const std::string output = options.output_path.empty() ? std::string("/dev/null") : options.output_path;
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  // Runs after descriptor 1 is in place, so errors share its target, and before the closefrom,
  // which also closes the pipe's original descriptor in the child.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Comes after the output file is opened, so a relative output_path is resolved in the parent's
  // directory, not in working_dir.
  if (!options.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

  std::vector<std::string> args;
  args.push_back(program_path);
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // The pointers refer into args, which must not grow or change from here until the spawn. The
  // same holds for env and envp.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(options);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int err = posix_spawn(&pid, program_path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or read_output would never see the end of the output.
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (err != 0) {
    if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
    error = os_error_from_errno(err);
    return nullptr;
  }
  return std::unique_ptr<TkxChildProcess>(new TkxChildProcess(static_cast<std::int32_t>(pid), pipe_fds[0]));
}

TkxChildProcess::~TkxChildProcess() {
  // SIGKILL cannot be caught or ignored, so the blocking collect does not depend on the child's
  // cooperation. Only this one pid is signalled, not programs it started.
  if (!collect(false)) {
    ::kill(m_pid, SIGKILL);
    collect(true);
  }
  if (m_output_fd >= 0) ::close(m_output_fd);
}

TkxOutputRead TkxChildProcess::read_output(std::string& buffer, std::size_t max_bytes, int timeout_ms) {
  if (m_output_fd < 0 || max_bytes == 0) return TkxOutputRead::or_failed;
  pollfd entry{m_output_fd, POLLIN, 0};
  int ready = 0;
  do {
    // A negative timeout becomes 0 here, where poll itself would wait without limit.
    ready = ::poll(&entry, 1, timeout_ms < 0 ? 0 : timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return TkxOutputRead::or_failed;
  if (ready == 0) return TkxOutputRead::or_idle;
  const std::size_t old_size = buffer.size();
  // Grows by the full request, then trims to what came: 5 old bytes with max_bytes 16 make 21, and
  // a read of 3 leaves 8.
  buffer.resize(old_size + max_bytes);
  ssize_t got = 0;
  do {
    got = ::read(m_output_fd, buffer.data() + old_size, max_bytes);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    buffer.resize(old_size);
    return TkxOutputRead::or_failed;
  }
  buffer.resize(old_size + static_cast<std::size_t>(got));
  return got == 0 ? TkxOutputRead::or_end : TkxOutputRead::or_data;
}

bool TkxChildProcess::collect(bool block) {
  if (m_exited) return true;
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got != m_pid) return false;
  // Once reaped, the pid may be given to another process, so this flag must stop all later signals
  // and waits.
  m_exited = true;
  if (WIFEXITED(status))
    m_exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    m_exit_code = 128 + WTERMSIG(status);
  return true;
}

// m_exited changes only in collect, so a child that has ended but is not yet collected still
// accepts the signal and gives true.
bool TkxChildProcess::request_stop() { return !m_exited && ::kill(m_pid, SIGTERM) == 0; }

void TkxChildProcess::kill() {
  if (!m_exited) ::kill(m_pid, SIGKILL);
}

bool TkxChildProcess::running() { return !collect(false); }

bool TkxChildProcess::wait_for_exit(int timeout_ms, int& exit_code) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!collect(false)) {
    // Checked after collect, so a timeout of 0 still makes one attempt. On false, exit_code is
    // left untouched.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  exit_code = m_exit_code;
  return true;
}

}  // namespace kx
