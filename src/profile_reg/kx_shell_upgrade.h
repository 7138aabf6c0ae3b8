#pragma once
// The shell hand-off after an upgrade: the user's shell processes that still
// hold a changed front-end library are listed (a plan) or restarted, the
// Explorer one under the recovery guard, a Search host by termination.
#include <cstdint>
#include <string>

namespace kx {

struct TkxConsoleContext;
class TkxTsfUpgradeInspector;
class IkxFrontEndFiles;

inline constexpr std::uint32_t kx_shell_not_supported = 50;

// Restarting one shell process. Every operation but RecoveryLogPath and
// FinishExplorer returns an error code (0: success).
class IkxShellRestartBackend {
 public:
  virtual ~IkxShellRestartBackend() = default;
  virtual std::uint32_t PrepareExplorer() = 0;
  virtual std::uint32_t ArmExplorerRecovery() = 0;
  virtual std::uint32_t ShutdownExplorer() = 0;
  virtual std::uint32_t RestartExplorer() = 0;
  virtual std::uint32_t VerifyExplorerRecovery() = 0;
  virtual std::string RecoveryLogPath() = 0;
  virtual void FinishExplorer() = 0;
  virtual std::uint32_t StopSearch() = 0;
};

// A system without a restart facility: nothing can be prepared, armed or stopped.
class TkxAbsentShellBackend final : public IkxShellRestartBackend {
 public:
  std::uint32_t PrepareExplorer() override { return kx_shell_not_supported; }
  std::uint32_t ArmExplorerRecovery() override { return 21; }
  std::uint32_t ShutdownExplorer() override { return kx_shell_not_supported; }
  std::uint32_t RestartExplorer() override { return kx_shell_not_supported; }
  std::uint32_t VerifyExplorerRecovery() override { return 21; }
  std::string RecoveryLogPath() override { return {}; }
  void FinishExplorer() override {}
  std::uint32_t StopSearch() override { return kx_shell_not_supported; }
};

// Restarts one shell process of the kind (1 Explorer, 2 Search); detail says
// what each step gave.
bool restart_shell_holder(int kind, IkxShellRestartBackend& backend, std::string& detail);

// The user's registration names a library equal by content to the incoming one.
bool is_new_registration_verified(const IkxFrontEndFiles& files, TkxTsfUpgradeInspector& inspector);

// The commands list_stale_shell_holders (restart false) and
// restart_stale_shell_holders (restart true).
bool handoff_stale_shell_holders(TkxConsoleContext& context, bool restart);

}  // namespace kx
