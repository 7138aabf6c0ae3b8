#pragma once
// Upgrade inspection: which running processes still have an older copy of
// the front-end library mapped, compared with the incoming one by SHA-256.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kx {

struct TkxConsoleContext;
class IkxProcessSystem;

enum class TkxTsfModuleComparison : std::uint8_t { tmc_same = 0, tmc_changed = 1, tmc_unknown = 2 };

// A mapped module as a process shows it.
struct TkxTsfModule {
  std::string path;
  bool deleted = false;  // the path no longer names the mapped file
};

// SHA-256 of the file's bytes in lower-case hex; false when it cannot be read.
bool hash_file(const std::string& path, std::string& digest);
bool is_tsf_module_name(const std::string& file_name);

// A module whose file is gone (removed, or replaced since it was mapped) and
// that lay under the root of installed runtimes.
bool is_missing_runtime_module(const TkxTsfModule& module, const std::string& runtime_root);

class TkxTsfUpgradeInspector {
 public:
  // Digests the incoming library; throws std::runtime_error "Cannot hash
  // incoming TSF module: <name>" when it cannot be read.
  TkxTsfUpgradeInspector(const std::string& incoming_dir, const std::string& runtime_root);
  TkxTsfModuleComparison CompareModule(const TkxTsfModule& module);
  const std::string& runtime_root() const { return m_runtime_root; }

 private:
  std::map<std::string, std::string> m_incoming_hashes;
  std::map<std::string, TkxTsfModuleComparison> m_comparisons;
  std::string m_runtime_root;
};

// The front-end modules the process has mapped: those with the library's
// name, and missing ones under the root. False with an error code when the
// process's map cannot be read.
bool list_process_tsf_modules(IkxProcessSystem& system, std::uint32_t pid, const std::string& runtime_root,
                              std::vector<TkxTsfModule>& modules, std::uint32_t& error);

// The switches of the holder scans (list_stale_tsf_holders and the shell
// holders' hand-off): new_runtime_dir and output_path, required; pid, a
// positive process id to look at alone; runtime_root, the root of installed
// runtimes. False when a required one is missing or the pid is no positive
// number.
struct TkxHolderScanSwitches {
  std::string new_runtime_dir;
  std::string output_path;
  std::string runtime_root;
  std::uint32_t pid_filter = 0;  // 0: every process
};
bool read_holder_scan_switches(TkxConsoleContext& context, TkxHolderScanSwitches& switches);

// The command list_stale_tsf_holders.
bool inspect_stale_tsf_holders(TkxConsoleContext& context);

}  // namespace kx
