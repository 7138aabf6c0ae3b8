#pragma once
// Child programs of the console: run one and (optionally) wait for it, or run
// one and collect what it writes, bounded in size and time.
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// The exit code before a child has run, and of a child that could not start.
inline constexpr std::uint32_t kx_exit_code_none = 0xFFFFFFFFu;
// Exit codes given to a capture that was cut off.
inline constexpr std::uint32_t kx_capture_too_large = 111;
inline constexpr std::uint32_t kx_capture_timed_out = 1460;
inline constexpr std::size_t kx_capture_limit_bytes = 8u * 1024u * 1024u;
inline constexpr std::uint64_t kx_capture_limit_ms = 10000;

// Starts the program with its arguments (standard input and output on
// /dev/null) in working_dir (empty: this process's folder). With wait it
// waits for the end and gives the exit code; without, the code is 0. False
// with kx_exit_code_none when the program cannot be started.
bool run_process(const std::string& program_path, const std::vector<std::string>& arguments, bool wait,
                 const std::string& working_dir, std::uint32_t& exit_code);

// Runs the program with standard output and error on a pipe and collects
// them: success with the exit code and the text once the child has ended and
// the pipe is drained. More than 8 MiB of output ends the child with the exit
// code 111, 10 s or more (on current_clock()) with 1460; both fail.
bool run_process_capture(const std::string& program_path, const std::vector<std::string>& arguments,
                         std::uint32_t& exit_code, std::string& output);

}  // namespace kx
