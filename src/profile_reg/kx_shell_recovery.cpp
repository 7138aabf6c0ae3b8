/*
 * Brings a desktop back after the shell has been asked to close, with two processes that talk
 * through two named signals. On the console's side Arm starts the watcher and waits for the ready
 * signal, Verify sets the done signal and polls the desktop, and Finish releases the watcher. On
 * the watcher's side run_recovery_watcher checks its parent and the shell, sets ready and enters
 * run_recovery_loop, which reads the system through a monitor and decides when to stop the old
 * shell or launch another. Arm has to succeed before the shell closes, because the watcher accepts
 * only a shell that still owns a ready desktop.
 */
#include "profile_reg/kx_shell_recovery.h"

#include <cstdarg>
#include <cstdio>

#include "common/kx_text.h"

#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {

namespace {

constexpr int kx_recovery_pause_ms = 200;
// Counted from the start of the current unbroken stretch of missing desktop, so a short gap during
// a normal restart causes no launch.
constexpr std::uint64_t kx_launch_after_missing_ms = 2000;
// Counted from the same moment as the launch delay, but applies while the original still runs
// after the hand-off.
constexpr std::uint64_t kx_stop_after_missing_ms = 5000;
constexpr std::uint64_t kx_stop_wait_long_ms = 15000;
constexpr std::uint64_t kx_stop_wait_short_ms = 5000;
constexpr std::uint64_t kx_launch_interval_ms = 8000;
// Failed launches count too. With the original gone and the desktop missing from time 0, the
// launches fall at 2000, 10000, 18000 and 26000 ms.
constexpr int kx_max_launches = 4;
constexpr std::uint64_t kx_deadline_after_handoff_ms = 60000;
constexpr std::uint64_t kx_deadline_without_handoff_ms = 120000;
constexpr std::uint64_t kx_arm_wait_ms = 5000;
constexpr std::uint64_t kx_verify_wait_ms = 30000;
// Arm puts one of these two values in its log line: 258 when its five seconds ran out, 1 when the
// watcher ended first.
constexpr std::uint32_t kx_wait_timeout = 258;
constexpr std::uint32_t kx_wait_watcher_ended = 1;

int flag(bool b) { return b ? 1 : 0; }

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string printf_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 1023 characters is cut off, since vsnprintf keeps to the buffer and ends it
// with a null.
std::string printf_text(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}

}  // namespace

TkxNativeRecoveryMonitor::TkxNativeRecoveryMonitor(IkxShellFacility& facility, TkxShellIdentity caller_identity,
                                                   TkxShellIdentity original, std::uint32_t parent_pid,
                                                   std::string done_signal, std::string log)
    : caller(std::move(caller_identity)),
      original_shell(std::move(original)),
      parent(parent_pid),
      done(std::move(done_signal)),
      log_path(std::move(log)),
      m_facility(facility) {}

// Either condition is enough, so a console that dies without setting the done signal still
// releases the watcher to act.
bool TkxNativeRecoveryMonitor::Finished() { return m_facility.has_exited(parent) || m_facility.signal_set(done); }

// Ends the original shell if it outlived the hand-off and the desktop is gone. Returns 0 when the
// original has exited, 21 when the stop is withheld, and otherwise the code from terminate.
std::uint32_t TkxNativeRecoveryMonitor::StopAbandonedExplorer() {
  std::uint32_t result = kx_recovery_not_ready;
  // Captures by reference, so it logs and returns the value result has when it is called. Each
  // return goes through it and leaves a log line.
  auto finish = [&] {
    append_recovery_log(log_path, printf_text("Abandoned original Explorer stop=%u pid=%u exited=%d", result,
                                              original_shell.pid, flag(OriginalExited())));
    return result;
  };
  if (OriginalExited()) {
    result = 0;
    return finish();
  }
  // Until the hand-off is over the console may still be closing this shell itself, so the call
  // ends with 21.
  if (!Finished()) return finish();
  TkxShellIdentity current;
  std::string folder;
  TkxVisibleWindowQuery windows;
  if (!m_facility.read_identity(original_shell.pid, current) || !m_facility.windows_folder(folder) ||
      !m_facility.visible_windows(original_shell.pid, windows))
    return finish();
  const TkxDesktopState state = DesktopState();
  const bool same_instance = same_shell_identity(current, original_shell);
  // All conditions must hold at once. A running file operation blocks the stop because ending the
  // process would cut it short. The instance comparison guards against a reused pid, and the
  // remaining tests limit the stop to a non-elevated shell of the caller's own user and session,
  // outside session 0.
  const bool may_stop = state == TkxDesktopState::ds_missing && !windows.file_operation && same_instance &&
                        shell_image_kind(current.image_path, folder) == 1 && current.pid != 0 &&
                        current.pid != caller.pid && current.created != 0 && current.session_id != 0 &&
                        current.session_id == caller.session_id && !current.owner_sid.empty() &&
                        current.owner_sid == caller.owner_sid && !current.elevated;
  if (!may_stop) {
    // The desktop and hand-off are read again for this line, so they can be newer than the values
    // that decided.
    append_recovery_log(log_path,
                        printf_text("Abandoned stop withheld; same_instance=%d file_operation=%d desktop=%d "
                                    "handoff_finished=%d windows=%d [%s]",
                                    flag(same_instance), flag(windows.file_operation), static_cast<int>(DesktopState()),
                                    flag(Finished()), windows.count, windows.classes.c_str()));
    return finish();
  }
  // The queries above take time, and the original may have ended by itself meanwhile; that counts
  // as success without a terminate call.
  if (OriginalExited()) {
    result = 0;
    return finish();
  }
  append_recovery_log(log_path, printf_text("Stopping the abandoned original Explorer; windows=%d [%s]", windows.count,
                                            windows.classes.c_str()));
  result = m_facility.terminate(original_shell.pid, 2000);
  // A failure code becomes 0 if the process is gone anyway. A timeout is kept, and the loop gives
  // it the same long wait as 0.
  if (result != 0 && result != kx_recovery_timeout && OriginalExited()) result = 0;
  return finish();
}

std::uint32_t TkxNativeRecoveryMonitor::StartExplorer(bool beside_original) {
  // The state is read again here, so a desktop that came back since the loop's own reading
  // prevents a second shell.
  if (DesktopState() != TkxDesktopState::ds_missing) return kx_recovery_not_ready;
  const bool original_alive = !OriginalExited();
  // A living original is accepted only when the caller has said that it expects one.
  if (original_alive && !beside_original) return kx_recovery_not_ready;
  std::uint32_t new_pid = 0;
  // Starts the same image the original ran from and passes on whether this process is elevated.
  const std::uint32_t result = m_facility.start_shell(original_shell.image_path, caller.elevated, new_pid);
  append_recovery_log(log_path,
                      printf_text("Fallback Explorer launch=%u pid=%u (original user token) beside_original=%d", result,
                                  result == 0 ? new_pid : 0u, flag(original_alive)));
  return result;
}

// Polls until the desktop is ready and the hand-off is finished, or until a deadline. Each pass
// reads the state once, then makes at most one stop and one launch. All times come from the
// monitor, so a test can supply its own clock.
std::uint32_t run_recovery_loop(IkxShellRecoveryMonitor& monitor, std::string& summary) {
  const std::uint64_t start = monitor.NowMs();
  bool handoff_seen = false;
  std::uint64_t handoff_at = 0;
  bool missing = false;
  std::uint64_t missing_since = 0;
  int stop_attempts = 0;
  std::uint32_t stop_result = 0;
  std::uint64_t stop_at = 0;
  int launches = 0;
  std::uint32_t launch_result = 0;
  std::uint64_t launch_at = 0;
  TkxDesktopState state = TkxDesktopState::ds_unverified;
  for (;;) {
    const std::uint64_t now = monitor.NowMs();
    const bool finished = monitor.Finished();
    bool exited = monitor.OriginalExited();
    // The first sign of either event fixes handoff_at, and later passes leave it alone, so the 60
    // second deadline cannot be pushed back.
    if (!handoff_seen && (finished || exited)) {
      handoff_seen = true;
      handoff_at = now;
    }
    state = monitor.DesktopState();
    if (state == TkxDesktopState::ds_ready) {
      missing = false;
      if (finished) {
        summary =
            printf_text("Desktop and taskbar ready; fallback attempts=%d stop_attempts=%d", launches, stop_attempts);
        return kx_recovery_ok;
      }
    } else if (state == TkxDesktopState::ds_unverified) {
      // A reading that proves nothing ends the missing stretch, and both delays start again from
      // zero.
      missing = false;
    } else {
      if (!missing) {
        missing = true;
        missing_since = now;
      }
      // One stop attempt is made per run, whatever its result. An original that has already exited
      // skips this step and goes straight to the launch rule.
      if (finished && !exited && stop_attempts == 0 && now - missing_since >= kx_stop_after_missing_ms) {
        stop_result = monitor.StopAbandonedExplorer();
        stop_attempts = 1;
        // Uses the time from the start of the pass, so the time spent inside the stop counts
        // towards the wait that follows.
        stop_at = now;
        exited = monitor.OriginalExited();
      }
      // Once a stop was attempted, a launch waits out the stop's wait even
      // when the original has ended: the system's own restart of the shell
      // gets that time before a second shell is started beside it.
      const std::uint64_t stop_wait =
          (stop_result == 0 || stop_result == kx_recovery_timeout) ? kx_stop_wait_long_ms : kx_stop_wait_short_ms;
      const bool stop_wait_over = stop_attempts > 0 && finished && now - stop_at >= stop_wait;
      // Without a stop attempt, the original's exit is enough, even before the hand-off is
      // finished. After one, the wait alone decides: a stop at 5000 ms with result 21 allows a
      // launch from 10000 ms, with result 0 or 1460 from 20000 ms.
      const bool may_launch = stop_attempts > 0 ? stop_wait_over : exited;
      if (may_launch && now - missing_since >= kx_launch_after_missing_ms && launches < kx_max_launches &&
          (launches == 0 || now - launch_at >= kx_launch_interval_ms)) {
        launch_result = monitor.StartExplorer(!exited);
        ++launches;
        launch_at = now;
      }
    }
    // Read again because a stop or launch may have taken seconds that must count against the
    // deadline.
    const std::uint64_t after = monitor.NowMs();
    if ((handoff_seen && after - handoff_at >= kx_deadline_after_handoff_ms) ||
        (!handoff_seen && after - start >= kx_deadline_without_handoff_ms))
      break;
    monitor.Pause(kx_recovery_pause_ms);
  }
  summary = printf_text(
      "Recovery deadline; desktop=%d attempts=%d launch_error=%u stop_attempts=%d stop_error=%u original_exited=%d "
      "handoff_finished=%d",
      static_cast<int>(state), launches, launch_result, stop_attempts, stop_result, flag(monitor.OriginalExited()),
      flag(monitor.Finished()));
  // The desktop can be ready here if the hand-off was not finished in the last pass; that still
  // counts as recovered.
  return state == TkxDesktopState::ds_ready ? kx_recovery_ok : kx_recovery_timeout;
}

// Makes every check before it sets the ready signal, since the console goes on to close the shell
// once it sees that signal. Any refusal returns an error code with the signal unset.
std::uint32_t run_recovery_watcher(IkxShellFacility& facility, const TkxRecoveryWatcherArgs& args,
                                   TkxMonitorFactory make_monitor) {
  if (args.parent_pid == 0 || args.shell_pid == 0 || args.ready_event.empty() || args.done_event.empty())
    return kx_recovery_invalid_parameter;
  TkxShellIdentity own;
  if (!facility.read_own_identity(own)) return kx_recovery_access_denied;
  TkxShellIdentity parent;
  TkxShellIdentity shell;
  if (!facility.read_identity(args.parent_pid, parent) || !facility.read_identity(args.shell_pid, shell))
    return kx_recovery_invalid_parameter;
  // The parent must be this program, run by the same user in the same session, and still running.
  if (parent.owner_sid != own.owner_sid || parent.session_id != own.session_id ||
      !same_text_ascii_ci8(parent.image_path, own.image_path) || facility.has_exited(args.parent_pid))
    return kx_recovery_access_denied;
  const TkxDesktopProbe probe = probe_desktop(facility, own);
  // Pid and creation time must both match, so a shell that was restarted, or another process that
  // got the same pid, is refused.
  if (probe.state != TkxDesktopState::ds_ready || probe.owner.pid != args.shell_pid ||
      probe.owner.created != args.shell_created)
    return kx_recovery_not_ready;
  // An elevated watcher needs the shell's token to start a replacement as the user. It is taken
  // now, while the shell is known to be running.
  if (own.elevated) {
    const std::uint32_t code = facility.duplicate_shell_token(args.shell_pid);
    if (code != 0) return code;
  }
  const std::uint32_t opened = facility.open_signals(args.ready_event, args.done_event);
  if (opened != 0) return opened;
  std::unique_ptr<IkxShellRecoveryMonitor> monitor =
      make_monitor != nullptr ? make_monitor(facility, own, probe.owner, args)
                              : std::make_unique<TkxNativeRecoveryMonitor>(facility, own, probe.owner, args.parent_pid,
                                                                           args.done_event, args.log_path);
  // Written before the signal is set, so the entry comes ahead of what the console logs after
  // arming.
  append_recovery_log(args.log_path,
                      printf_text("Recovery armed; parent=%u original_shell=%u", args.parent_pid, args.shell_pid));
  if (!facility.set_signal(args.ready_event)) return 31;
  std::string summary;
  const std::uint32_t result = run_recovery_loop(*monitor, summary);
  append_recovery_log(args.log_path, summary);
  // On failure a new probe adds the reason the desktop is not accepted.
  if (result != 0) append_recovery_log(args.log_path, "Desktop check: " + probe_desktop(facility, own).detail);
  return result;
}

// Returns 0 only after the watcher has signalled ready; on any other result the shell must be left
// running.
std::uint32_t TkxExplorerRecovery::Arm(const TkxShellIdentity& expected_shell) {
  if (expected_shell.pid == 0) return kx_recovery_not_ready;
  if (!m_facility.read_own_identity(m_caller)) return kx_recovery_not_ready;
  const TkxDesktopProbe probe = probe_desktop(m_facility, m_caller);
  if (probe.state != TkxDesktopState::ds_ready || !same_shell_identity(probe.owner, expected_shell))
    return kx_recovery_not_ready;
  const std::string guid = m_facility.new_guid();
  // The new guid gives each run its own signals and log file, so two runs cannot release each
  // other's watcher.
  const std::string base = "Local\\VireluneIme.ShellRecovery." + guid;
  const std::string folder = m_facility.temp_folder();
  m_log_path =
      (folder.empty() || folder.back() == '/' ? folder : folder + "/") + "VireluneIme-shell-recovery-" + guid + ".log";
  const std::uint32_t created = m_facility.create_signals(base + ".ready", base + ".done");
  if (created != 0) return created;
  // Stored only once the signals exist, because Verify and Finish take a non-empty m_done to mean
  // there is something to set.
  m_ready = base + ".ready";
  m_done = base + ".done";
  // The 64-bit creation time travels as two 32-bit halves, which run_shell_recovery_watcher joins
  // again. A value of 777 is sent as low 777 and high 0.
  const std::vector<std::string> arguments{
      "watch_shell_restart",
      "-parent_pid",
      std::to_string(m_caller.pid),
      "-shell_pid",
      std::to_string(expected_shell.pid),
      "-shell_created_low",
      std::to_string(static_cast<std::uint32_t>(expected_shell.created & 0xFFFFFFFFu)),
      "-shell_created_high",
      std::to_string(static_cast<std::uint32_t>(expected_shell.created >> 32)),
      "-ready_event",
      m_ready,
      "-done_event",
      m_done,
      "-log_path",
      m_log_path};
  const std::uint32_t started = m_facility.start_watcher(arguments, m_watcher);
  if (started != 0) {
    m_watcher = 0;
    return started;
  }
  const std::uint64_t begin = m_facility.now_ms();
  std::uint32_t wait = kx_wait_timeout;
  for (;;) {
    // Polls every 50 ms. A watcher that ends early breaks the loop at once instead of using up the
    // five seconds.
    if (m_facility.signal_set(m_ready)) return kx_recovery_ok;
    std::uint32_t code = 0;
    if (m_facility.watcher_exit_code(m_watcher, code)) {
      wait = kx_wait_watcher_ended;
      break;
    }
    if (m_facility.now_ms() - begin >= kx_arm_wait_ms) break;
    m_facility.pause_ms(50);
  }
  append_recovery_log(m_log_path, printf_text("Recovery not ready; wait=%u; Explorer will not be closed", wait));
  return kx_recovery_not_ready;
}

std::string TkxExplorerRecovery::watcher_state() {
  if (m_watcher == 0) return "not started";
  std::uint32_t code = 0;
  if (!m_facility.watcher_exit_code(m_watcher, code)) return "running";
  return "exited, code=" + std::to_string(code);
}

// Setting done comes first, because the watcher does not stop an abandoned shell while the console
// lives and the signal is unset. Then the desktop is polled for up to 30 seconds.
std::uint32_t TkxExplorerRecovery::Verify() {
  if (m_done.empty() || !m_facility.set_signal(m_done)) {
    append_recovery_log(m_log_path, "Cannot notify recovery watcher that shell handoff completed");
    return kx_recovery_not_ready;
  }
  append_recovery_log(m_log_path, "Shell handoff completed; verifying desktop recovery");
  const std::uint64_t begin = m_facility.now_ms();
  for (;;) {
    const TkxDesktopProbe probe = probe_desktop(m_facility, m_caller);
    if (probe.state == TkxDesktopState::ds_ready) {
      append_recovery_log(m_log_path, printf_text("Desktop verified; shell PID=%u", probe.owner.pid));
      return kx_recovery_ok;
    }
    m_facility.pause_ms(200);
    if (m_facility.now_ms() - begin >= kx_verify_wait_ms) {
      // This last probe supplies the detail for the log and does not change the result.
      const TkxDesktopProbe last = probe_desktop(m_facility, m_caller);
      append_recovery_log(m_log_path,
                          "Desktop verification timed out; recovery watcher " + watcher_state() + "; " + last.detail);
      return kx_recovery_timeout;
    }
  }
}

// Also run by the destructor. Clearing m_done makes a second call harmless, and m_log_path is kept
// so the log can still be named afterwards.
void TkxExplorerRecovery::Finish() {
  if (!m_done.empty()) m_facility.set_signal(m_done);
  m_done.clear();
  m_ready.clear();
  m_watcher = 0;
}

// The four numeric switches are required, and a missing or unreadable one returns false without a
// result line.
bool run_shell_recovery_watcher(TkxConsoleContext& context) {
  TkxRecoveryWatcherArgs args;
  std::string text;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  if (!context.args.get_switch_value("parent_pid", text) || !parse_process_id(text, args.parent_pid)) return false;
  if (!context.args.get_switch_value("shell_pid", text) || !parse_process_id(text, args.shell_pid)) return false;
  if (!context.args.get_switch_value("shell_created_low", text) || !parse_process_id(text, low)) return false;
  if (!context.args.get_switch_value("shell_created_high", text) || !parse_process_id(text, high)) return false;
  // The cast has to come before the shift, since shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  args.shell_created = (static_cast<std::uint64_t>(high) << 32) | low;
  // These may be absent here; run_recovery_watcher rejects an empty event name with 87.
  context.args.get_switch_value("ready_event", args.ready_event);
  context.args.get_switch_value("done_event", args.done_event);
  context.args.get_switch_value("log_path", args.log_path);
  const std::uint32_t result = run_recovery_watcher(*context.shell, args);
  context.line("Shell recovery result=" + std::to_string(result));
  return result == 0;
}

}  // namespace kx
