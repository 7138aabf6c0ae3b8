/*
 * Provides the shell facility for a Linux system without a desktop shell, along with the rules
 * that decide whose shell process is whose and whether the desktop is up. The rules reach the
 * system only through the facility passed in, so they work with another implementation too. The
 * probe goes from the windows to the owning process, then to a comparison with the caller, and
 * asks the taskbar last. With the Linux facility it finds no windows and ends at ds_missing.
 */
#include "profile_reg/kx_shell_facility.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_guid.h"
#include "platform/kx_process.h"
#include "platform/kx_process_spawn.h"
#include "platform/kx_process_table.h"
#include "profile_reg/kx_shell_upgrade.h"

namespace kx {

namespace {

// Fills the identity only when start time, image path and owner could all be read; on failure out
// is left in its cleared state. A process whose image path cannot be read therefore has no
// identity here.
bool read_linux_identity(std::uint32_t pid, TkxShellIdentity& out) {
  out = {};
  // A PID above 0x7fffffff would become negative in the cast below, and 0 names no single process.
  if (pid == 0 || pid > 0x7fffffffu) return false;
  const auto p = static_cast<std::int32_t>(pid);
  std::uint32_t uid = 0;
  const std::uint64_t created = process_start_ticks(p);
  const std::string image = process_image_path(p);
  if (created == 0 || image.empty() || !process_owner_uid(p, uid)) return false;
  out.pid = pid;
  // The user ID serves as the session too, so all processes of one user share a session, and root
  // gets session 0.
  out.session_id = uid;
  // The start time tells this process from a later one that was given the same PID.
  out.created = created;
  out.image_path = image;
  out.owner_sid = "uid:" + std::to_string(uid);
  out.elevated = uid == 0;
  return true;
}

// No desktop shell: identities and the clock are real, the shell's windows,
// its system folder and its restart machinery are absent.
class TkxLinuxShellFacility final : public IkxShellFacility {
 public:
  std::uint64_t now_ms() override { return current_clock().now_ms(); }
  void pause_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool read_own_identity(TkxShellIdentity& out) override { return read_linux_identity(current_process_id(), out); }
  bool read_identity(std::uint32_t pid, TkxShellIdentity& out) override { return read_linux_identity(pid, out); }
  // A PID outside the valid range counts as exited, so a caller waiting for the end does not wait
  // for a process that cannot exist.
  bool has_exited(std::uint32_t pid) override {
    return pid == 0 || pid > 0x7fffffffu || !process_alive(static_cast<std::int32_t>(pid));
  }
  bool windows_folder(std::string& out) override {
    out.clear();
    return false;
  }
  // The default value has neither window, which the probe reports as a missing desktop.
  TkxDesktopWindows desktop_windows() override { return {}; }
  bool taskbar_answers() override { return false; }
  bool visible_windows(std::uint32_t, TkxVisibleWindowQuery&) override { return false; }
  std::uint32_t terminate(std::uint32_t pid, int wait_ms) override {
    bool ended = false;
    // A PID out of range and a failed kill give the same error; 1460 is kept for a process that
    // was signalled but still runs after wait_ms.
    if (pid == 0 || pid > 0x7fffffffu || !kill_process(static_cast<std::int32_t>(pid), wait_ms, ended)) return 5;
    return ended ? 0 : 1460;
  }
  std::uint32_t start_shell(const std::string&, bool, std::uint32_t& new_pid) override {
    // The PID is cleared so that the caller does not go on with an old value after the error.
    new_pid = 0;
    return 2;
  }
  std::uint32_t duplicate_shell_token(std::uint32_t) override { return 1314; }
  std::uint32_t create_signals(const std::string&, const std::string&) override { return 50; }
  std::uint32_t open_signals(const std::string&, const std::string&) override { return 2; }
  bool set_signal(const std::string&) override { return false; }
  bool signal_set(const std::string&) override { return false; }
  std::uint32_t start_watcher(const std::vector<std::string>&, std::uint32_t& pid) override {
    pid = 0;
    return 50;
  }
  bool watcher_exit_code(std::uint32_t, std::uint32_t&) override { return false; }
  std::string temp_folder() override { return "/tmp"; }
  std::string new_guid() override { return new_guid_string(); }
  std::unique_ptr<IkxShellRestartBackend> create_shell_backend(const TkxShellIdentity&) override {
    return std::make_unique<TkxAbsentShellBackend>();
  }
};

bool ends_with_separator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

}  // namespace

// The object is created on the first call and lives until the program ends; callers get a
// reference and must not delete it.
IkxShellFacility& system_shell_facility() {
  static TkxLinuxShellFacility facility;
  return facility;
}

// All six fields must agree. The PID alone is not enough, since it can be reused, and the creation
// time tells such processes apart. Only the image path is compared without regard to ASCII case.
bool same_shell_identity(const TkxShellIdentity& a, const TkxShellIdentity& b) {
  return a.pid == b.pid && a.session_id == b.session_id && a.elevated == b.elevated && a.created == b.created &&
         a.owner_sid == b.owner_sid && same_text_ascii_ci8(a.image_path, b.image_path);
}

// The whole path has to match, not just the file name: with the folder "C:\Windows", given with or
// without its trailing backslash, "c:\windows\EXPLORER.EXE" gives 1 and "C:\Temp\explorer.exe"
// gives 0.
int shell_image_kind(const std::string& image_path, const std::string& windows_folder) {
  if (image_path.empty() || windows_folder.empty()) return 0;
  const std::string folder = ends_with_separator(windows_folder) ? windows_folder : windows_folder + "\\";
  if (same_text_ascii_ci8(image_path, folder + "explorer.exe")) return 1;
  if (same_text_ascii_ci8(image_path,
                          folder + "SystemApps\\MicrosoftWindows.Client.CBS_cw5n1h2txyewy\\SearchHost.exe") ||
      same_text_ascii_ci8(image_path, folder + "SystemApps\\Microsoft.Windows.Search_cw5n1h2txyewy\\SearchApp.exe"))
    return 2;
  return 0;
}

// Accepts only an Explorer or Search process of the caller's own user and session, and not the
// caller itself. Values that mean unknown (PID, creation time or session 0, an empty owner) are
// refused first, so two unreadable identities cannot pass as equal. An elevated process is refused
// even when the user matches.
bool is_eligible_shell_holder(const TkxShellIdentity& identity, const TkxShellIdentity& caller,
                              const std::string& windows_folder) {
  const int kind = shell_image_kind(identity.image_path, windows_folder);
  return (kind == 1 || kind == 2) && identity.pid != 0 && identity.pid != caller.pid && identity.created != 0 &&
         identity.session_id != 0 && identity.session_id == caller.session_id && !identity.owner_sid.empty() &&
         identity.owner_sid == caller.owner_sid && !identity.elevated;
}

TkxDesktopProbe probe_desktop(IkxShellFacility& facility, const TkxShellIdentity& caller) {
  TkxDesktopProbe probe;
  const TkxDesktopWindows windows = facility.desktop_windows();
  probe.detail = "shell_window=" + std::to_string(windows.shell_window ? 1 : 0) +
                 " taskbar=" + std::to_string(windows.taskbar ? 1 : 0);
  // This is the result of every early return below except the one for a missing desktop; ds_ready
  // is set only after all checks have passed.
  probe.state = TkxDesktopState::ds_unverified;
  // Missing means that both windows are absent. If just one exists, the shell may be starting or
  // ending, so the state stays unverified.
  if (!windows.shell_window && !windows.taskbar) {
    probe.state = TkxDesktopState::ds_missing;
    return probe;
  }
  if (!windows.shell_window || !windows.taskbar) return probe;
  if (!windows.taskbar_visible) {
    probe.detail += "; taskbar hidden";
    return probe;
  }
  probe.detail += "; shell_window_pid=" + std::to_string(windows.shell_window_pid) +
                  " taskbar_pid=" + std::to_string(windows.taskbar_pid);
  // Both windows must belong to one process, or there is no single owner to check.
  if (windows.shell_window_pid != windows.taskbar_pid || windows.shell_window_pid == 0) return probe;
  TkxShellIdentity owner;
  // The exit check comes after the identity is read, because the process can end in between and
  // the identity would then describe something already gone.
  if (!facility.read_identity(windows.shell_window_pid, owner) || facility.has_exited(windows.shell_window_pid)) {
    probe.detail += "; process exited or identity unavailable";
    return probe;
  }
  // The owner is stored before it is judged, so the caller can see who holds the desktop even when
  // that process is turned down.
  probe.owner = owner;
  std::string folder;
  const bool have_folder = facility.windows_folder(folder);
  const bool same_user = owner.owner_sid == caller.owner_sid;
  const bool same_session = owner.session_id == caller.session_id;
  // Only kind 1 will do here: a Search host is an eligible holder but cannot own the desktop.
  if (!have_folder || shell_image_kind(owner.image_path, folder) != 1 || !same_user || !same_session ||
      owner.elevated) {
    probe.detail +=
        "; not the user's Explorer: image=" + owner.image_path + " same_user=" + std::to_string(same_user ? 1 : 0) +
        " same_session=" + std::to_string(same_session ? 1 : 0) + " elevated=" + std::to_string(owner.elevated ? 1 : 0);
    return probe;
  }
  // The taskbar is asked only once its owner is known to be the user's own Explorer. Silence
  // leaves the state unverified, not missing, since the windows do exist.
  if (facility.taskbar_answers()) {
    probe.detail += "; ready";
    probe.state = TkxDesktopState::ds_ready;
  } else {
    probe.detail += "; taskbar does not answer";
  }
  return probe;
}

TkxDesktopState desktop_state(IkxShellFacility& facility, const TkxShellIdentity& caller) {
  return probe_desktop(facility, caller).state;
}

void append_recovery_log(const std::string& log_path, const std::string& text) {
  if (log_path.empty()) return;
  // Timestamp, text and line end go out in a single append, so no file is held open between
  // entries.
  append_file_bytes(log_path, format_log_timestamp(local_time_now()) + " " + text + "\r\n");
}

}  // namespace kx
