#pragma once
// The console program around a TkxConsoleSession: its arguments, the check
// that a host answers, and the read-send-print loop.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace kx {

struct TkxConsoleOptions {
  std::u16string pipe_name;          // empty: engine_pipe_name()
  std::u16string session_id;         // empty: a new GUID in braces
  std::uint32_t timeout_ms = 10000;  // one round trip; the first key may load the dictionaries
  std::uint32_t wait_ms = 0;         // keep pinging this long for a host that is starting
  bool ping_only = false;            // only tell (by the exit code) whether a host answers
  bool show_help = false;
  bool show_pages = true;  // print the candidate page after each key
};

// Exit codes of the program.
inline constexpr int kx_console_exit_ok = 0;
inline constexpr int kx_console_exit_request_failed = 1;  // some request of the input failed
inline constexpr int kx_console_exit_no_host = 2;         // no host answered (also --ping)
inline constexpr int kx_console_exit_usage = 64;

// args without the program name. False with error for an unknown option or
// a value that does not read.
bool parse_console_args(const std::vector<std::string>& args, TkxConsoleOptions& options, std::string& error);
std::string console_usage();

// Pings the host, then reads lines until their end or :quit, printing after
// each what was committed and the composition. interactive adds a banner and
// a prompt; otherwise every line read is echoed after "> " so the output
// reads as a transcript. Returns one of the exit codes.
int run_console(const TkxConsoleOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                bool interactive);

}  // namespace kx
