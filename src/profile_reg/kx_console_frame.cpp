/*
 * Reads the console's arguments and formats what it passes on or writes out. The switch lookups
 * share switch_form, which classifies one argument at a time, and they differ only in which forms
 * they accept. Quoting and number parsing work on plain text and keep no state, while
 * write_report_lines builds the whole file in memory and replaces the target in one write.
 */
#include "profile_reg/kx_console_frame.h"

#include <stdexcept>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"

namespace kx {

namespace {

bool is_switch_lead(char c) { return c == '-' || c == '/'; }

// The argument is "-name" (exact) or "-name=..." (with the rest after '=').
enum class TkxSwitchForm { sf_none, sf_bare, sf_equals };

// Sets rest only for sf_equals. For the name "pid", "-pid=12" has its '=' at index 4, so rest
// starts at index 5 and is "12".
TkxSwitchForm switch_form(const std::string& arg, std::string_view name, std::string& rest) {
  // The length test comes first: it keeps arg[0] and the name's characters in range, even for an
  // empty argument.
  if (arg.size() < 1 + name.size() || !is_switch_lead(arg[0])) return TkxSwitchForm::sf_none;
  if (!same_text_ascii_ci8(std::string_view(arg).substr(1, name.size()), name)) return TkxSwitchForm::sf_none;
  if (arg.size() == 1 + name.size()) return TkxSwitchForm::sf_bare;
  if (arg[1 + name.size()] != '=') return TkxSwitchForm::sf_none;
  rest = arg.substr(name.size() + 2);
  return TkxSwitchForm::sf_equals;
}

}  // namespace

std::string TkxConsoleArgs::command_word() const { return m_args.empty() ? std::string() : ascii_lower8(m_args[0]); }

bool TkxConsoleArgs::get_switch_value(std::string_view name, std::string& value) const {
  value.clear();
  // Starts at 1 because index 0 is the command word, which is never a switch.
  for (std::size_t i = 1; i < m_args.size(); ++i) {
    std::string rest;
    switch (switch_form(m_args[i], name, rest)) {
      case TkxSwitchForm::sf_bare:
        if (i + 1 >= m_args.size()) return false;
        // The next argument is taken as it stands, even when it begins with '-' or '/'.
        value = m_args[i + 1];
        return true;
      case TkxSwitchForm::sf_equals: value = rest; return true;
      case TkxSwitchForm::sf_none: break;
    }
  }
  return false;
}

bool TkxConsoleArgs::has_switch(std::string_view name) const {
  for (std::size_t i = 1; i < m_args.size(); ++i) {
    std::string rest;
    if (switch_form(m_args[i], name, rest) == TkxSwitchForm::sf_bare) return true;
  }
  return false;
}

bool TkxConsoleArgs::switch_text(std::string_view name, std::string& value) const {
  return get_switch_value(name, value) && !value.empty();
}

bool parse_process_id(std::string_view text, std::uint32_t& value) {
  value = 0;
  // Ten digits are the length of 4294967295, so n stays below 10^10 and cannot overflow 64 bits.
  // Leading zeros count towards the length.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still be too large: 4294967296 passes the length test and stops here, with
  // value left at 0.
  if (n > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(n);
  return true;
}

std::string quote_argument(std::string_view text) {
  if (text.empty()) return "\"\"";
  if (text.find_first_of(" \t\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  // Counts backslashes held back until the next character shows whether they must be doubled.
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // One backslash before a quote becomes three: two stand for the backslash, the third escapes
      // the quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // The closing quote follows, so a trailing run is doubled to keep it from being escaped.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string build_command_line(const std::string& program_path, const std::vector<std::string>& arguments) {
  std::string line = quote_argument(program_path);
  for (const std::string& a : arguments) {
    line.push_back(' ');
    line += quote_argument(a);
  }
  return line;
}

void write_report_lines(const std::string& path, const std::vector<std::string>& lines, bool create_folder) {
  if (path.empty()) return;
  const auto slash = path.rfind('/');
  // A slash at index 0 means the file sits in the root, which needs no creating.
  if (create_folder && slash != std::string::npos && slash > 0) {
    const std::string folder = path.substr(0, slash);
    // The result is not examined here; a folder that could not be made shows up as the failed
    // write below.
    if (!directory_exists(folder)) force_directories(folder);
  }
  std::string bytes = "\xEF\xBB\xBF";
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  if (!atomic_write_file(path, bytes)) throw std::runtime_error("Cannot write the report file " + path);
}

const std::string& usage_line() {
  static const std::string line =
      "Usage: virelune_ime_profile_reg "
      "register|unregister|register_tsf|unregister_tsf|verify|start|stop|stop_hosts|list_force_stop_targets|"
      "force_stop_runtime|list_stale_tsf_holders|list_stale_shell_holders|restart_stale_shell_holders";
  return line;
}

}  // namespace kx
