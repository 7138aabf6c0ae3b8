#pragma once
// The guard around a shell restart: the console arms a recovery watcher (a
// copy of this program) before the shell is asked to close; the watcher
// makes sure the user gets a desktop back, stopping an abandoned original
// shell and launching a replacement when the desktop does not return.
#include <cstdint>
#include <memory>
#include <string>

#include "profile_reg/kx_shell_facility.h"

namespace kx {

struct TkxConsoleContext;

inline constexpr std::uint32_t kx_recovery_ok = 0;
inline constexpr std::uint32_t kx_recovery_access_denied = 5;
inline constexpr std::uint32_t kx_recovery_not_ready = 21;
inline constexpr std::uint32_t kx_recovery_invalid_parameter = 87;
inline constexpr std::uint32_t kx_recovery_privilege_not_held = 1314;
inline constexpr std::uint32_t kx_recovery_timeout = 1460;

// What the watcher's loop sees of the system.
class IkxShellRecoveryMonitor {
 public:
  virtual ~IkxShellRecoveryMonitor() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual TkxDesktopState DesktopState() = 0;
  virtual bool OriginalExited() = 0;
  // The console has ended or has declared its hand-off complete.
  virtual bool Finished() = 0;
  virtual std::uint32_t StopAbandonedExplorer() = 0;
  virtual std::uint32_t StartExplorer(bool beside_original) = 0;
  virtual void Pause(int ms) = 0;
};

// The monitor over the shell facility.
class TkxNativeRecoveryMonitor final : public IkxShellRecoveryMonitor {
 public:
  TkxNativeRecoveryMonitor(IkxShellFacility& facility, TkxShellIdentity caller, TkxShellIdentity original_shell,
                           std::uint32_t parent_pid, std::string done_signal, std::string log_path);
  std::uint64_t NowMs() override { return m_facility.now_ms(); }
  TkxDesktopState DesktopState() override { return desktop_state(m_facility, caller); }
  bool OriginalExited() override { return m_facility.has_exited(original_shell.pid); }
  bool Finished() override;
  std::uint32_t StopAbandonedExplorer() override;
  std::uint32_t StartExplorer(bool beside_original) override;
  void Pause(int ms) override { m_facility.pause_ms(ms); }

  TkxShellIdentity caller;
  TkxShellIdentity original_shell;
  std::uint32_t parent = 0;
  std::string done;
  std::string log_path;

 private:
  IkxShellFacility& m_facility;
};

// One run of the watcher's loop: 0 once the desktop is ready after the
// hand-off, 1460 at the deadline; summary tells what happened.
std::uint32_t run_recovery_loop(IkxShellRecoveryMonitor& monitor, std::string& summary);

struct TkxRecoveryWatcherArgs {
  std::uint32_t parent_pid = 0;
  std::uint32_t shell_pid = 0;
  std::uint64_t shell_created = 0;
  std::string ready_event;
  std::string done_event;
  std::string log_path;
};
// The watcher's checks, then the loop over a monitor made by make_monitor
// (the native one when empty).
using TkxMonitorFactory = std::unique_ptr<IkxShellRecoveryMonitor> (*)(IkxShellFacility& facility,
                                                                       const TkxShellIdentity& caller,
                                                                       const TkxShellIdentity& original,
                                                                       const TkxRecoveryWatcherArgs& args);
std::uint32_t run_recovery_watcher(IkxShellFacility& facility, const TkxRecoveryWatcherArgs& args,
                                   TkxMonitorFactory make_monitor = nullptr);

// The console's side of the guard.
class TkxExplorerRecovery {
 public:
  explicit TkxExplorerRecovery(IkxShellFacility& facility) : m_facility(facility) {}
  ~TkxExplorerRecovery() { Finish(); }
  TkxExplorerRecovery(const TkxExplorerRecovery&) = delete;
  TkxExplorerRecovery& operator=(const TkxExplorerRecovery&) = delete;

  // Starts the watcher (this program, through the facility) and waits for it to be ready.
  std::uint32_t Arm(const TkxShellIdentity& expected_shell);
  std::uint32_t Verify();
  void Finish();
  const std::string& log_path() const { return m_log_path; }
  std::string watcher_state();

 private:
  IkxShellFacility& m_facility;
  std::string m_ready;
  std::string m_done;
  std::uint32_t m_watcher = 0;
  TkxShellIdentity m_caller;
  std::string m_log_path;
};

// The command watch_shell_restart.
bool run_shell_recovery_watcher(TkxConsoleContext& context);

}  // namespace kx
