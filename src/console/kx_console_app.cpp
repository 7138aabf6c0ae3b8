/*
 * Reads the console's options and runs its loop: check that a host answers, open a session, then
 * pass each input line to the session and print what comes back. The client does the talking to
 * the host and the session turns lines into requests, so this code only decides order, output and
 * exit code. The session is activated before the first line and released after the last, and a
 * failed line does not end the loop.
 */
#include "console/kx_console_app.h"

#include <istream>
#include <ostream>

#include "common/kx_ipc_common.h"
#include "common/kx_text.h"
#include "console/kx_console_client.h"
#include "console/kx_console_session.h"
#include "platform/kx_guid.h"

namespace kx {

namespace {

bool read_count(const std::string& text, std::uint32_t& value) {
  // Nine digits at most keeps the sum within 999999999, well inside 32 bits, so the loop needs no
  // overflow check. value is written only on success.
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // "250" builds up as 2, 25, 250.
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  value = v;
  return true;
}

// Writes one line of UTF-16 text as UTF-8.
void put_line(std::ostream& out, std::u16string_view text) { out << u8(text) << '\n'; }

// Messages come first, then the commit, then what is still being composed.
void print_line_result(std::ostream& out, const TkxConsoleLineResult& result, const TkxConsoleSession& session) {
  for (const std::u16string& message : result.messages) put_line(out, message);
  if (!result.committed.empty()) put_line(out, u"commit: " + result.committed);
  // The composition still stands after a command or a failed key, so it is
  // shown again; leaving needs no reminder.
  if (session.composing() && !result.quit) put_line(out, u"composition: " + session.display_text());
}

}  // namespace

// The default of 10000 is written out in the text and has to be kept in step with
// TkxConsoleOptions::timeout_ms.
std::string console_usage() {
  return "usage: virelune_ime_console [options]\n"
         "Sends each line read from standard input to the engine host key by key and\n"
         "prints the committed text and the composition after it.\n"
         "  --pipe NAME        the host's pipe name (default: the session's engine pipe)\n"
         "  --session ID       the session id to use (default: a new GUID)\n"
         "  --timeout-ms N     longest wait for one reply (default 10000)\n"
         "  --wait-ms N        keep trying N ms for a host that is still starting\n"
         "  --ping             only check that a host answers (exit 0) or not (exit 2)\n"
         "  --no-pages         do not print the candidate page after each key\n"
         "  --help             this text\n"
         "Type :help at the prompt for the commands.\n";
}

bool parse_console_args(const std::vector<std::string>& args, TkxConsoleOptions& options, std::string& error) {
  // Options are stored as they are read: after a failure the earlier ones are already set, and a
  // repeated option keeps its last value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like, so "--pipe --ping" names a pipe "--ping". It
    // moves i itself, which keeps the loop from reading the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help still gives an error.
      options.show_help = true;
    } else if (arg == "--ping") {
      options.ping_only = true;
    } else if (arg == "--no-pages") {
      options.show_pages = false;
    } else if (arg == "--pipe" || arg == "--session") {
      if (!value(text)) return false;
      // An empty name stands for the default in the options, so an explicitly empty one is
      // refused.
      if (text.empty()) {
        error = arg + " needs a value";
        return false;
      }
      (arg == "--pipe" ? options.pipe_name : options.session_id) = u16(text);
    } else if (arg == "--timeout-ms" || arg == "--wait-ms") {
      if (!value(text)) return false;
      std::uint32_t n = 0;
      // Zero is refused for the timeout only; for --wait-ms it means a single ping without
      // waiting.
      if (!read_count(text, n) || (arg == "--timeout-ms" && n == 0)) {
        error = arg + " takes a number of milliseconds" + (arg == "--timeout-ms" ? " above 0" : "");
        return false;
      }
      (arg == "--timeout-ms" ? options.timeout_ms : options.wait_ms) = n;
    } else {
      error = "unknown argument " + arg;
      return false;
    }
  }
  return true;
}

int run_console(const TkxConsoleOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                bool interactive) {
  TkxConsoleIpcClient client(options.timeout_ms, options.pipe_name);
  const bool alive = options.wait_ms > 0 ? client.wait_for_host(options.wait_ms) : client.ping_host();
  // Returns before anything is printed or any session exists, so the exit code is the only answer.
  if (options.ping_only) return alive ? kx_console_exit_ok : kx_console_exit_no_host;
  if (!alive) {
    err << "error: the engine host does not answer on " << u8(client.pipe_name()) << ": "
        << u8(describe_ipc_failure(client.last_error(), client.last_reply())) << "\n"
        << "Start it first (scripts/run starts one and this client together).\n";
    return kx_console_exit_no_host;
  }

  TkxConsoleSession session(client, options.session_id.empty() ? u16(new_guid_string()) : options.session_id);
  // A terminal has no windows: the page the host's window shows is printed.
  session.set_show_pages(options.show_pages);
  if (interactive) {
    out << "Virelune console, session " << u8(session.session_id()) << ".\n"
        << "Type pinyin and press Enter; Space commits, the end of a line commits what it typed,\n"
        << ":help lists the commands, :quit or Ctrl+D leaves.\n";
  }
  bool any_failed = false;
  // Focused, as an application's text field would be, with its caret.
  session.activate();
  if (options.show_pages) session.report_caret();
  std::string line;
  while (true) {
    // Flushed because the read below blocks, and the prompt has to be visible by then.
    if (interactive) out << "> " << std::flush;
    if (!std::getline(in, line)) {
      // Ctrl+D leaves the cursor after the prompt.
      if (interactive) out << '\n';
      // A composition a command left open is not lost with the input's end.
      if (session.composing()) {
        // Handled like an empty line, and its failure counts towards the exit code as well.
        const TkxConsoleLineResult result = session.handle_line(u"");
        print_line_result(out, result, session);
        any_failed = any_failed || result.failed;
      }
      break;
    }
    // Piped input does not show up in the output by itself, so it is echoed where the prompt would
    // be.
    if (!interactive) out << "> " << line << '\n';
    const TkxConsoleLineResult result = session.handle_line(u16(line));
    print_line_result(out, result, session);
    // Lets a program reading the output see each result before the next line is awaited.
    out.flush();
    any_failed = any_failed || result.failed;
    // Checked after printing, so the messages of the quitting line still appear. This way out
    // skips the handling of an open composition above.
    if (result.quit) break;
  }
  // Leaving frees the host's engine at once instead of at its idle reclaim.
  session.release();
  return any_failed ? kx_console_exit_request_failed : kx_console_exit_ok;
}

}  // namespace kx
