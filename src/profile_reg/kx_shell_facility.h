#pragma once
// The desktop shell as the console sees it: the identity of a process (who
// runs it, in which session, since when, from which image, elevated or not),
// the rules for the user's own shell processes, the probe that tells whether
// the desktop is up, and the recovery log. The shell itself is reached only
// through IkxShellFacility; this platform has no such shell, and its facility
// answers as a system without one (no desktop windows, no system folder).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

struct TkxShellIdentity {
  std::uint32_t pid = 0;
  std::uint32_t session_id = 0;
  std::uint64_t created = 0;  // with the pid it names one process instance
  std::string image_path;
  std::string owner_sid;
  bool elevated = false;
};

enum class TkxDesktopState : std::uint8_t { ds_missing = 0, ds_ready = 1, ds_unverified = 2 };

// The shell's windows: the desktop window and the taskbar, with their owners.
struct TkxDesktopWindows {
  bool shell_window = false;
  bool taskbar = false;
  bool taskbar_visible = false;
  std::uint32_t shell_window_pid = 0;
  std::uint32_t taskbar_pid = 0;
};

struct TkxVisibleWindowQuery {
  std::uint32_t pid = 0;
  int count = 0;                // visible top-level windows of the process
  bool file_operation = false;  // one of them is a file-operation progress window
  std::string classes;          // class names of the first 8, blank-separated
};

class IkxShellRestartBackend;

class IkxShellFacility {
 public:
  virtual ~IkxShellFacility() = default;
  virtual std::uint64_t now_ms() = 0;
  virtual void pause_ms(int ms) = 0;
  virtual bool read_own_identity(TkxShellIdentity& out) = 0;
  virtual bool read_identity(std::uint32_t pid, TkxShellIdentity& out) = 0;
  // The process has ended (or cannot be seen any more).
  virtual bool has_exited(std::uint32_t pid) = 0;
  // The system folder the shell's images live in, with a trailing separator.
  virtual bool windows_folder(std::string& out) = 0;
  virtual TkxDesktopWindows desktop_windows() = 0;
  // The taskbar answers a null message within 100 ms.
  virtual bool taskbar_answers() = 0;
  virtual bool visible_windows(std::uint32_t pid, TkxVisibleWindowQuery& out) = 0;
  // Ends the process and waits up to wait_ms: 0 when it ended, 1460 when it
  // still runs, else the error of the failed termination.
  virtual std::uint32_t terminate(std::uint32_t pid, int wait_ms) = 0;
  // Starts the shell image on the user's desktop (under the original user's
  // token when with_token); 0 with the new pid, else an error code.
  virtual std::uint32_t start_shell(const std::string& image_path, bool with_token, std::uint32_t& new_pid) = 0;
  // Checks that the watcher may start a shell under the user's token and keeps one.
  virtual std::uint32_t duplicate_shell_token(std::uint32_t pid) = 0;
  // Manual-reset signals shared by the console and its watcher.
  virtual std::uint32_t create_signals(const std::string& ready, const std::string& done) = 0;
  virtual std::uint32_t open_signals(const std::string& ready, const std::string& done) = 0;
  virtual bool set_signal(const std::string& name) = 0;
  virtual bool signal_set(const std::string& name) = 0;
  // Starts this program as the recovery watcher with the arguments.
  virtual std::uint32_t start_watcher(const std::vector<std::string>& arguments, std::uint32_t& pid) = 0;
  // The watcher's exit code once it has ended.
  virtual bool watcher_exit_code(std::uint32_t pid, std::uint32_t& code) = 0;
  virtual std::string temp_folder() = 0;
  virtual std::string new_guid() = 0;
  // A restart backend for one shell process.
  virtual std::unique_ptr<IkxShellRestartBackend> create_shell_backend(const TkxShellIdentity& identity) = 0;
};

// This system's facility.
IkxShellFacility& system_shell_facility();

bool same_shell_identity(const TkxShellIdentity& a, const TkxShellIdentity& b);
// 1 for the shell's Explorer image in the system folder, 2 for a Search host,
// 0 otherwise; case ignored.
int shell_image_kind(const std::string& image_path, const std::string& windows_folder);
bool is_eligible_shell_holder(const TkxShellIdentity& identity, const TkxShellIdentity& caller,
                              const std::string& windows_folder);

struct TkxDesktopProbe {
  TkxDesktopState state = TkxDesktopState::ds_unverified;
  TkxShellIdentity owner;  // the desktop's owner, when the probe got that far
  std::string detail;
};
TkxDesktopProbe probe_desktop(IkxShellFacility& facility, const TkxShellIdentity& caller);
TkxDesktopState desktop_state(IkxShellFacility& facility, const TkxShellIdentity& caller);

// Appends "yyyy-mm-dd hh:nn:ss.zzz <text>" and CR LF (UTF-8, no byte-order
// mark); an empty path or any failure is ignored.
void append_recovery_log(const std::string& log_path, const std::string& text);

}  // namespace kx
