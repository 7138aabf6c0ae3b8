#pragma once
// Starting the system's other programs, and naming the program of a process.
// Paths are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TkxSpawnResult {
  bool started = false;
  std::uint32_t error = 0;  // kx_os_error.h codes when not started
  std::int32_t pid = 0;
};

// Starts the program without waiting for it: the environment is inherited, no
// descriptor is (standard input and output go to /dev/null), the program gets
// a session of its own and working_dir as its folder (empty: this process's
// folder). The program's own path is its first argument. A background thread
// collects its exit status, so it leaves no zombie behind.
TkxSpawnResult spawn_detached_program(const std::string& program_path, const std::vector<std::string>& arguments,
                                      const std::string& working_dir);

// The path of a program in the folder of the running executable.
std::string program_path_beside_executable(const std::string& file_name);

// The executable of a running process; empty when it cannot be read.
std::string process_image_path(std::int32_t pid);

}  // namespace kx
