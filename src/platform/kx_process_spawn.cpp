/*
 * Starts programs in a session of their own and finds the program file of a running process
 * through /proc. A start prepares the child's descriptors, folder and arguments, hands them to
 * posix_spawn, and leaves the child to a detached thread that waits for it.
 */
#include "platform/kx_process_spawn.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/kx_known_folders.h"
#include "platform/kx_os_error.h"

extern char** environ;

namespace kx {

TkxSpawnResult spawn_detached_program(const std::string& program_path, const std::vector<std::string>& arguments,
                                      const std::string& working_dir) {
  TkxSpawnResult result;
  if (program_path.empty()) {
    result.error = kx_error_invalid_parameter;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Actions run in the order they were added, so descriptor 1 is already /dev/null when 2 becomes
  // its copy.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> args;
  args.reserve(arguments.size() + 1);
  args.push_back(program_path);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must therefore stay unchanged until
  // posix_spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // The error number is the return value; errno is not the place to look.
  const int err = posix_spawn(&pid, program_path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) {
    result.error = os_error_from_errno(err);
    return result;
  }
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means waiting again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  result.started = true;
  result.pid = static_cast<std::int32_t>(pid);
  return result;
}

std::string program_path_beside_executable(const std::string& file_name) { return join_path(program_dir(), file_name); }

std::string process_image_path(std::int32_t pid) {
  if (pid <= 0) return {};
  char buf[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace kx
