/*
 * Carries out the console's commands that start, stop, hand over and list the framework, host and
 * tray processes. Each command reads its switches from the context, finds processes through the
 * inventory functions and acts through context.processes, which must be set. The stop commands go
 * on after a failure and fold the outcomes into one bool, while the start path gives up at the
 * first failed handoff. Listing and force-stopping share collect_sorted_targets, so both choose
 * their targets by the same rules.
 */
#include "profile_reg/kx_runtime_commands.h"

#include <istream>
#include <map>

#include "common/kx_text.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_file_path.h"
#include "platform/kx_known_folders.h"
#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_front_end_registration.h"
#include "profile_reg/kx_process_inventory.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {

namespace {

// With the 100 ms pause after each attempt this gives about 3 seconds, plus whatever time ending
// stale processes takes.
constexpr int kx_handoff_attempts = 30;

// The returned function holds a reference to the context, so it must not outlive it.
TkxLineSink sink_of(const TkxConsoleContext& context) {
  return [&context](const std::string& text) { context.line(text); };
}

std::string framework_name() { return std::string(kx_framework_process_name); }

// A folder whose switch is absent stays empty, and runtime_file_set then adds no files for it. The
// exclude_pid switch is read further down, by parse_excluded_pids.
std::vector<TkxProcessInfo> collect_sorted_targets(TkxConsoleContext& context) {
  std::string runtime_dir;
  std::string data_dir;
  context.args.switch_text("runtime_dir", runtime_dir);
  context.args.switch_text("data_dir", data_dir);
  const bool include_dlls = !context.args.has_switch("skip_dll_holders");
  std::vector<TkxProcessInfo> list =
      collect_runtime_processes(*context.processes, context.args, runtime_dir, data_dir, include_dlls);
  sort_process_infos_by_pid(list);
  return list;
}

}  // namespace

std::string framework_program_path() {
  const std::string path = get_env("PATH").value_or("");
  std::size_t start = 0;
  // For "/a:/b" start is 0 and then 3, and the missing colon ends the loop. The <= lets an empty
  // PATH or a trailing colon pass as an empty entry, which is skipped below.
  while (start <= path.size()) {
    const std::size_t colon = path.find(':', start);
    const std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Empty and relative entries are skipped, as they would depend on the current folder.
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = join_path(dir, framework_name());
      if (file_exists(candidate)) return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // This fallback is returned without checking that it exists; start_if_not_running makes that
  // check.
  return "/usr/bin/" + framework_name();
}

// A missing program counts as success, as does one already running; false means only that a start
// was tried and failed.
bool start_if_not_running(TkxConsoleContext& context, const std::string& image_path, const std::string& name) {
  if (!file_exists(image_path) || is_process_running(*context.processes, name)) return true;
  context.line("Starting " + name + "...");
  return context.processes->start_program(image_path);
}

bool handoff_runtime_executable(TkxConsoleContext& context, const std::string& image_path, const std::string& name) {
  if (!file_exists(image_path)) {
    context.line("Runtime executable not found: " + image_path);
    return false;
  }
  IkxProcessSystem& system = *context.processes;
  const TkxLineSink out = sink_of(context);
  for (int attempt = 1; attempt <= kx_handoff_attempts; ++attempt) {
    bool from_path = false;
    // Both parts are needed: no stale copy may have resisted, and a process must run from
    // image_path. On a cold start the first attempt finds nothing and starts the program, and a
    // later one sees it in the table.
    if (replace_stale_processes(system, name, image_path, from_path, out) && from_path) return true;
    // Starts are tried on attempts 1, 10, 20 and 30 only, which leaves a program about a second to
    // appear before another copy is launched.
    if (attempt == 1 || attempt % 10 == 0) {
      context.line("Starting " + name + " from " + image_path + " (attempt " + std::to_string(attempt) + ")");
      if (!system.start_program(image_path)) context.line("Failed to start " + name);
    }
    system.pause_ms(100);
  }
  // The loop ends with a pause, so one more check is needed to notice a program that appeared
  // during it.
  bool from_path = false;
  if (replace_stale_processes(system, name, image_path, from_path, out) && from_path) return true;
  context.line("Runtime handoff failed for " + name + ": " + image_path);
  return false;
}

// The tray is not touched unless the host was handed over.
bool handoff_runtime(TkxConsoleContext& context, const std::string& folder) {
  const std::string host(kx_host_process_name);
  const std::string tray(kx_tray_process_name);
  if (!handoff_runtime_executable(context, join_path(folder, host), host)) return false;
  return handoff_runtime_executable(context, join_path(folder, tray), tray);
}

bool start_runtime(TkxConsoleContext& context) {
  const std::string framework_path = framework_program_path();
  const std::string name = framework_name();
  if (context.args.has_switch("restart")) {
    context.line("Stopping " + name + "...");
    // The result is ignored: if the framework could not be stopped, start_if_not_running finds it
    // running and leaves it.
    stop_processes_by_name(*context.processes, name, sink_of(context));
    context.processes->pause_ms(300);
  }
  // start_if_not_running says when it starts the framework.
  if (context.args.has_switch("ctfmon_only")) return start_if_not_running(context, framework_path, name);
  const std::string folder = context.program_dir();
  if (!handoff_runtime(context, folder)) return false;
  if (!start_if_not_running(context, framework_path, name)) return false;
  context.processes->pause_ms(300);
  // The second pass ends copies from other paths that appeared while the framework came up, and
  // starts the host or tray again if either is gone.
  return handoff_runtime(context, folder);
}

bool confirm_and_stop_dll_holders(TkxConsoleContext& context, const std::string& library_path, bool force) {
  IkxProcessSystem& system = *context.processes;
  // The first name seen for a pid stays; shell processes are not left out.
  std::map<std::uint32_t, std::string> holders;
  // The map is keyed by pid, so processes are listed and ended in ascending pid order.
  for (const TkxProcessInfo& p : list_tsf_module_holders(system, path_file_name(library_path), sink_of(context)))
    holders.emplace(p.pid, p.name);
  if (holders.empty()) return true;
  context.line("Processes with the addon library loaded:");
  for (const auto& [pid, name] : holders) context.line("  " + name + " (PID " + std::to_string(pid) + ")");
  if (!force) {
    if (context.out != nullptr) *context.out << "Terminate these processes? (y/N): " << std::flush;
    std::string answer;
    // No input stream, end of input and an empty line all count as no. A trailing '\r' is cut
    // below so that "y\r" is still accepted.
    if (context.in == nullptr || !std::getline(*context.in, answer)) answer.clear();
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    // A refusal returns false, which stop_runtime reports as a failed stop.
    if (!same_text_ascii_ci8(answer, "y") && !same_text_ascii_ci8(answer, "yes")) return false;
  }
  bool ok = true;
  for (const auto& [pid, name] : holders)
    if (!terminate_process(system, pid)) ok = false;
  return ok;
}

bool stop_runtime(TkxConsoleContext& context) {
  IkxProcessSystem& system = *context.processes;
  const TkxLineSink out = sink_of(context);
  const std::string name = framework_name();
  context.line("Stopping " + name + "...");
  bool ok = stop_processes_by_name(system, name, out);
  context.line("Stopping host process: " + std::string(kx_host_process_name));
  if (!stop_processes_by_name(system, kx_host_process_name, out)) ok = false;
  context.line("Stopping tray process: " + std::string(kx_tray_process_name));
  if (!stop_processes_by_name(system, kx_tray_process_name, out)) ok = false;
  std::string value;
  const std::string library_path =
      context.args.switch_text("dll_path", value) ? expand_file_name(value) : default_tsf_dll_path(context);
  // A library that does not exist is no failure; the search for its holders is just skipped.
  if (file_exists(library_path) &&
      !confirm_and_stop_dll_holders(context, library_path, context.args.has_switch("force_kill")))
    ok = false;
  return ok;
}

bool stop_host_processes(TkxConsoleContext& context) {
  IkxProcessSystem& system = *context.processes;
  std::string limit;
  if (context.args.switch_text("under", limit)) {
    limit = normalize_runtime_path(limit);
    // The closing slash keeps "/opt/kx" from also matching "/opt/kx-old/host". When limit is
    // empty, the path test below is skipped and each process found is ended.
    if (!limit.empty() && limit.back() != '/') limit.push_back('/');
  }
  bool ok = true;
  for (std::string_view wanted : {kx_host_process_name, kx_tray_process_name}) {
    for (const TkxProcessInfo& p : find_processes_by_name(system, wanted)) {
      const std::string pid_text = " (PID " + std::to_string(p.pid) + ")";
      if (!limit.empty()) {
        std::string image;
        // An unreadable image path leaves the process running, the opposite of
        // replace_stale_processes. Processes left this way do not make the result false.
        if (!system.image_path(p.pid, image) || !normalize_runtime_path(image).starts_with(limit)) {
          context.line("Left running, not from " + limit + ": " + p.name + pid_text);
          continue;
        }
      }
      if (terminate_process(system, p.pid)) {
        context.line("Stopped " + p.name + pid_text);
      } else {
        context.line("Failed to stop " + p.name + pid_text);
        ok = false;
      }
    }
  }
  return ok;
}

// Ends nothing and returns true whatever was found; an empty target list is a valid report.
bool print_force_stop_targets(TkxConsoleContext& context) {
  const std::vector<std::string> lines = format_process_lines(collect_sorted_targets(context));
  std::string output_path;
  context.args.switch_text("output_path", output_path);
  write_report_lines(output_path, lines);
  for (const std::string& line : lines) context.line(line);
  return true;
}

bool force_stop_runtime_processes(TkxConsoleContext& context) {
  const std::vector<TkxProcessInfo> targets = collect_sorted_targets(context);
  std::string output_path;
  context.args.switch_text("output_path", output_path);
  // Written before anything is ended, so the report names the processes as they were found.
  write_report_lines(output_path, format_process_lines(targets));
  bool ok = true;
  for (const TkxProcessInfo& p : targets)
    if (!terminate_process(*context.processes, p.pid)) ok = false;
  // A process can outlast its terminate call, so the table gets time to settle before the second
  // look. That look collects afresh, so a target started again in the meantime also makes the
  // result false.
  context.processes->pause_ms(500);
  const std::vector<TkxProcessInfo> left = collect_sorted_targets(context);
  for (const TkxProcessInfo& p : left) context.line("Still running: " + format_process(p));
  return ok && left.empty();
}

}  // namespace kx
