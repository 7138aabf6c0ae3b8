#pragma once
// The console program's frame: its arguments and switches, the usage line,
// argument quoting and the report files that the commands write.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The arguments after the program name: the command word first, then the
// switches. A switch is "-name value", "/name value" or "-name=value"
// ("/name=value"), its name compared without regard to case.
class TkxConsoleArgs {
 public:
  TkxConsoleArgs() = default;
  explicit TkxConsoleArgs(std::vector<std::string> args) : m_args(std::move(args)) {}

  bool empty() const { return m_args.empty(); }
  const std::vector<std::string>& all() const { return m_args; }
  // The first argument in lower case; empty without arguments.
  std::string command_word() const;
  // The first argument after the command word that names the switch decides:
  // "-name" takes the next argument as its value (absent when it is the last
  // one), "-name=" the rest of the argument, which may be empty.
  bool get_switch_value(std::string_view name, std::string& value) const;
  // Some argument after the command word is exactly "-name" or "/name".
  bool has_switch(std::string_view name) const;
  // get_switch_value with a non-empty value: an empty value counts as absent.
  bool switch_text(std::string_view name, std::string& value) const;

 private:
  std::vector<std::string> m_args;
};

// A whole number from 0 to 4294967295 written in decimal digits only.
bool parse_process_id(std::string_view text, std::uint32_t& value);

// One argument as the Windows command-line convention reads it back: an empty
// argument becomes "", one with a blank, a tab or a double quote is enclosed
// in double quotes with each quote escaped and the backslashes before a quote
// (or before the closing quote) doubled; anything else stays as it is.
std::string quote_argument(std::string_view text);
// The quoted program path and the quoted arguments, separated by blanks.
std::string build_command_line(const std::string& program_path, const std::vector<std::string>& arguments);

// Writes the lines as UTF-8 with a byte-order mark, each ending in CR LF,
// replacing any earlier file; nothing happens for an empty path. The folder
// is created when create_folder is set. Throws std::runtime_error when the
// file cannot be written.
void write_report_lines(const std::string& path, const std::vector<std::string>& lines, bool create_folder = true);

// "Usage: virelune_ime_profile_reg register|unregister|..."
const std::string& usage_line();

// The program's exit code when a failure escapes a command: a non-zero code
// other than the commands' own 1.
inline constexpr int kx_console_exit_unhandled = 217;

}  // namespace kx
