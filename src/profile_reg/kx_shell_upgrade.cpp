/*
 * Finds shell processes that still hold a changed TSF module and either lists them as a plan or
 * restarts them. handoff_stale_shell_holders filters the session's processes by identity, compares
 * their loaded modules with the new runtime through the inspector, and passes each stale one to
 * restart_shell_holder. Problems with a single process are noted and the scan goes on, while a
 * thrown error ends the scan; in both cases a report is written with what was gathered.
 */
#include "profile_reg/kx_shell_upgrade.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/kx_text.h"
#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_front_end_registration.h"
#include "profile_reg/kx_process_inventory.h"
#include "profile_reg/kx_shell_facility.h"
#include "profile_reg/kx_tsf_upgrade_scan.h"

namespace kx {

namespace {

std::string pid_label(const std::string& name, std::uint32_t pid) {
  return name + " (PID " + std::to_string(pid) + ")";
}

int flag(bool b) { return b ? 1 : 0; }

}  // namespace

// Kind 2 is Search, which needs just a stop; kind 1 is Explorer, which is closed under the
// recovery guard. Any other kind is refused with the default detail.
bool restart_shell_holder(int kind, IkxShellRestartBackend& backend, std::string& detail) {
  detail = "Not an eligible shell process";
  if (kind == 2) {
    const std::uint32_t code = backend.StopSearch();
    detail = "Search stop=" + std::to_string(code) + "; Windows restarts Search on demand";
    return code == 0;
  }
  if (kind != 1) return false;
  bool ok = false;
  const std::uint32_t prepared = backend.PrepareExplorer();
  detail = "Explorer prepare=" + std::to_string(prepared);
  // Each step depends on the one before: Explorer is not closed unless preparing and arming both
  // returned 0. On a failure, detail names the step that stopped the sequence.
  if (prepared == 0) {
    const std::uint32_t armed = backend.ArmExplorerRecovery();
    detail = "Explorer recovery guard=" + std::to_string(armed);
    if (armed == 0) {
      const std::uint32_t shutdown = backend.ShutdownExplorer();
      // Restart and verification run even when the shutdown failed, because the desktop may be
      // affected by then.
      const std::uint32_t restarted = backend.RestartExplorer();
      const std::uint32_t verified = backend.VerifyExplorerRecovery();
      detail = "Explorer graceful shutdown=" + std::to_string(shutdown) + " restart=" + std::to_string(restarted) +
               " desktop_verified=" + std::to_string(verified);
      append_recovery_log(backend.RecoveryLogPath(), detail);
      // The restart code is reported but does not decide. What counts is a graceful shutdown and a
      // desktop that is back, whoever started the shell.
      ok = shutdown == 0 && verified == 0;
    }
  }
  const std::string log = backend.RecoveryLogPath();
  if (!log.empty()) detail += "; recovery_log=" + log;
  // Reached on every Explorer path, including a failed prepare or arm, after the log path has been
  // read.
  backend.FinishExplorer();
  return ok;
}

// The first root with a readable description decides the answer, even if a later root would pass.
// No readable description at all gives false.
bool is_new_registration_verified(const IkxFrontEndFiles& files, TkxTsfUpgradeInspector& inspector) {
  for (const std::string& root : files.roots()) {
    const std::optional<std::string> text = files.read(addon_file_path(root));
    if (!text) continue;
    // The framework uses the first description it finds.
    const std::optional<std::string> library = described_library_path(*text);
    return library && inspector.CompareModule({*library, false}) == TkxTsfModuleComparison::tmc_same;
  }
  return false;
}

// Returns false only when the switches cannot be read. Otherwise it returns true even after
// errors, and the outcome has to be taken from the complete line of the report.
bool handoff_stale_shell_holders(TkxConsoleContext& context, bool restart) {
  TkxHolderScanSwitches switches;
  if (!read_holder_scan_switches(context, switches)) return false;
  const auto& [new_runtime_dir, output_path, runtime_root, pid_filter] = switches;

  IkxShellFacility& facility = *context.shell;
  IkxProcessSystem& processes = *context.processes;
  std::vector<std::string> results;
  std::vector<std::string> diagnostics;
  bool complete = true;
  bool explorer_restarted = false;
  TkxShellIdentity caller;
  bool have_caller = false;
  try {
    TkxTsfUpgradeInspector inspector(new_runtime_dir, runtime_root);
    std::string windows_folder;
    if (!facility.windows_folder(windows_folder)) throw std::runtime_error("Cannot resolve the Windows directory");
    if (!facility.read_own_identity(caller))
      throw std::runtime_error("Cannot verify the shell handoff caller identity");
    have_caller = true;
    diagnostics.push_back("caller_pid=" + std::to_string(caller.pid) + " session=" + std::to_string(caller.session_id) +
                          " elevated=" + std::to_string(flag(caller.elevated)));
    // Asked only before a real restart: a shell started while the old registration is in place
    // could load the old module again. A plan changes nothing and skips this.
    if (restart && !is_new_registration_verified(*context.front_end, inspector))
      throw std::runtime_error("New TSF registration is not verified; shell left running");
    bool inventory_complete = true;
    const std::vector<TkxProcessInfo> shells = list_session_processes(processes, pid_filter, true, inventory_complete);
    if (!inventory_complete) {
      complete = false;
      diagnostics.push_back("Shell inventory is partial; verified entries remain eligible");
    }
    for (const TkxProcessInfo& p : shells) {
      const bool explorer = same_text_ascii_ci8(p.name, "explorer.exe");
      if (!explorer && !is_search_process(p.name)) continue;
      const std::string label = pid_label(p.name, p.pid);
      if (facility.has_exited(p.pid)) {
        // A process can look exited because it could not be opened. If its pid is still listed
        // under the same name it is running, so the scan is marked incomplete.
        if (same_text_ascii_ci8(process_name_by_pid(processes, p.pid), p.name)) {
          complete = false;
          diagnostics.push_back(label + ": OpenProcess error=5");
        } else {
          diagnostics.push_back(label + ": exited");
        }
        continue;
      }
      TkxShellIdentity identity;
      if (!facility.read_identity(p.pid, identity)) {
        complete = false;
        diagnostics.push_back(label + ": identity unavailable");
        continue;
      }
      if (!is_eligible_shell_holder(identity, caller, windows_folder)) {
        diagnostics.push_back(label + ": not eligible; image=" + identity.image_path +
                              " same_user=" + std::to_string(flag(identity.owner_sid == caller.owner_sid)) +
                              " same_session=" + std::to_string(flag(identity.session_id == caller.session_id)) +
                              " elevated=" + std::to_string(flag(identity.elevated)));
        continue;
      }
      std::vector<TkxTsfModule> modules;
      std::uint32_t error = 0;
      // A failed listing marks the process unverified, but modules that were returned are still
      // compared.
      bool unverified = !list_process_tsf_modules(processes, p.pid, runtime_root, modules, error);
      bool stale = false;
      for (const TkxTsfModule& module : modules) {
        const TkxTsfModuleComparison answer = inspector.CompareModule(module);
        if (answer == TkxTsfModuleComparison::tmc_unknown) unverified = true;
        if (answer == TkxTsfModuleComparison::tmc_changed) stale = true;
      }
      // Does not end the work on this process. With one unknown and one changed module the report
      // is incomplete and the shell is still treated as stale.
      if (unverified) {
        complete = false;
        diagnostics.push_back(label + ": modules unverified, error=" + std::to_string(error));
      }
      if (!stale) {
        diagnostics.push_back(label + ": no changed TSF module");
        continue;
      }
      // The module scan takes time, so the identity is read again. A pid that now belongs to
      // another instance must not be planned or restarted.
      TkxShellIdentity fresh;
      if (facility.has_exited(p.pid) || !facility.read_identity(p.pid, fresh) ||
          !same_shell_identity(fresh, identity)) {
        diagnostics.push_back(label + ": exited or identity changed");
        continue;
      }
      // Plan mode stops here with an entry such as "auto=explorer.exe (PID 300)".
      if (!restart) {
        results.push_back("auto=" + label);
        continue;
      }
      const int kind = shell_image_kind(identity.image_path, windows_folder);
      // Set before the backend is created, so the desktop check after the scan also covers an
      // attempt that fails or throws.
      if (kind == 1) explorer_restarted = true;
      std::unique_ptr<IkxShellRestartBackend> backend = facility.create_shell_backend(identity);
      std::string detail;
      if (!backend || !restart_shell_holder(kind, *backend, detail)) complete = false;
      results.push_back(label + ": " + detail);
    }
  } catch (const std::exception& e) {
    // Results from processes handled before the error stay in the report.
    complete = false;
    context.line(std::string("Shell handoff not completed: ") + e.what());
    diagnostics.push_back(e.what());
    if (restart) results.push_back(e.what());
  }
  // A last look at the desktop after all restarts. The caller's identity must have been read,
  // because the state is judged for that caller.
  if (restart && explorer_restarted && have_caller && desktop_state(facility, caller) != TkxDesktopState::ds_ready) {
    complete = false;
    results.push_back("desktop_recovery_required=1");
  }
  // The first line tells a reader which of the two report formats follows, and the second whether
  // everything could be checked and done.
  std::vector<std::string> report{restart ? "virelune_tsf_shell_result_v1" : "virelune_tsf_shell_plan_v2",
                                  complete ? "complete=1" : "complete=0"};
  report.insert(report.end(), results.begin(), results.end());
  for (const std::string& d : diagnostics) report.push_back("diagnostic=" + d);
  write_report_lines(output_path, report, false);
  return true;
}

}  // namespace kx
