/*
 * Finds processes that still run an older front-end library and writes them to a report. The
 * inspector hashes the incoming library once, and each module mapped by a listed process is then
 * judged against that digest, or by its disappearance from the runtime root. Whatever could not be
 * decided turns the report to complete=0 and does not fail the command, so a reader must look at
 * that line before trusting an empty list.
 */
#include "profile_reg/kx_tsf_upgrade_scan.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "common/kx_text.h"
#include "platform/kx_digest.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_file_path.h"
#include "platform/kx_known_folders.h"
#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_process_inventory.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {

namespace {

// Leaves a lone "/" as it is, so "/a//" becomes "/a" but the file system root does not become
// empty.
std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Compares path text and expects both sides without trailing separators. The separator check keeps
// "/opt/run2" from counting as under "/opt/run"; a root of "/" already ends in one and needs no
// further check.
bool is_under(const std::string& folder, const std::string& root) {
  return folder == root || (folder.size() > root.size() && folder.starts_with(root) &&
                            (root.back() == '/' || folder[root.size()] == '/'));
}

bool compare_names_ci(const std::string& a, const std::string& b) { return compare_text_ascii_ci(u16(a), u16(b)) < 0; }

}  // namespace

// The digest is cleared first, so a failed read leaves it empty and not with an earlier file's
// value.
bool hash_file(const std::string& path, std::string& digest) {
  digest.clear();
  const std::optional<std::string> bytes = read_file_bytes(path);
  if (!bytes) return false;
  digest = sha256_hex(*bytes);
  return true;
}

bool is_tsf_module_name(const std::string& file_name) {
  return same_text_ascii_ci8(file_name, kx_front_end_library_name);
}

// Climbs from the module's folder to the nearest one that still exists and asks whether that lies
// in the root. With root "/r" and a removed "/r/0.9", the module "/r/0.9/x.so" climbs to "/r" and
// counts.
bool is_missing_runtime_module(const TkxTsfModule& module, const std::string& runtime_root) {
  if (trim8(runtime_root).empty() || trim8(module.path).empty()) return false;
  // The ending must match exactly, so a versioned name such as "libc.so.6" never counts.
  if (!module.path.ends_with(".so")) return false;
  // A deleted mapping counts as missing even when a new file has taken its path.
  if (!module.deleted && file_exists(module.path)) return false;
  const std::string root = without_trailing_separator(expand_file_name(runtime_root));
  // Without an existing root the climb would end above it, so no module can be placed and none
  // counts.
  if (root.empty() || !directory_exists(root)) return false;
  std::string folder = path_folder(expand_file_name(module.path));
  while (!folder.empty() && !directory_exists(folder)) {
    // Ends the climb at the top, where there is no further parent to try.
    if (folder == "/") return false;
    folder = path_folder(folder);
  }
  if (folder.empty()) return false;
  return is_under(without_trailing_separator(folder), root);
}

// The digest is taken once, so a change to the incoming file during the inspector's life goes
// unnoticed.
TkxTsfUpgradeInspector::TkxTsfUpgradeInspector(const std::string& incoming_dir, const std::string& runtime_root)
    : m_runtime_root(runtime_root) {
  const std::string name(kx_front_end_library_name);
  std::string digest;
  if (!hash_file(join_path(incoming_dir, name), digest))
    throw std::runtime_error("Cannot hash incoming TSF module: " + name);
  // Stored in lower case because CompareModule looks up the lower-cased name of the mapped file.
  m_incoming_hashes[ascii_lower8(name)] = digest;
}

// The missing check comes first: a deleted module under the root is known to be outdated, while
// the later check for deleted ones could only answer unknown.
TkxTsfModuleComparison TkxTsfUpgradeInspector::CompareModule(const TkxTsfModule& module) {
  if (is_missing_runtime_module(module, m_runtime_root)) return TkxTsfModuleComparison::tmc_changed;
  const std::string name = path_file_name(module.path);
  if (!is_tsf_module_name(name)) return TkxTsfModuleComparison::tmc_unknown;
  // A replaced file cannot be read through its old path: what sits there now
  // is not what the process runs.
  if (module.deleted) return TkxTsfModuleComparison::tmc_unknown;
  const std::string key = expand_file_name(module.path);
  // Many processes map the same file, so it is read and hashed once per path. The first answer
  // stays even if the file is rewritten later.
  const auto cached = m_comparisons.find(key);
  if (cached != m_comparisons.end()) return cached->second;
  // Stays unknown when the file cannot be read, and that answer is remembered too.
  TkxTsfModuleComparison answer = TkxTsfModuleComparison::tmc_unknown;
  const auto incoming = m_incoming_hashes.find(ascii_lower8(name));
  std::string digest;
  if (incoming != m_incoming_hashes.end() && hash_file(module.path, digest))
    answer = same_text_ascii_ci8(digest, incoming->second) ? TkxTsfModuleComparison::tmc_same
                                                           : TkxTsfModuleComparison::tmc_changed;
  m_comparisons[key] = answer;
  return answer;
}

// Both outputs are reset first, so a failed read leaves an empty list beside the error code.
bool list_process_tsf_modules(IkxProcessSystem& system, std::uint32_t pid, const std::string& runtime_root,
                              std::vector<TkxTsfModule>& modules, std::uint32_t& error) {
  modules.clear();
  error = 0;
  std::vector<TkxModuleMapping> maps;
  if (!system.mapped_files(pid, maps, error)) return false;
  for (const TkxModuleMapping& m : maps) {
    const TkxTsfModule module{m.path, m.deleted};
    if (is_tsf_module_name(path_file_name(m.path)) || is_missing_runtime_module(module, runtime_root))
      modules.push_back(module);
  }
  return true;
}

bool read_holder_scan_switches(TkxConsoleContext& context, TkxHolderScanSwitches& switches) {
  std::string pid_text;
  if (!context.args.switch_text("new_runtime_dir", switches.new_runtime_dir) ||
      !context.args.switch_text("output_path", switches.output_path))
    return false;
  switches.pid_filter = 0;
  // The pid may be left out, but if given it must be a number above 0, since 0 already stands for
  // every process.
  if (context.args.switch_text("pid", pid_text) &&
      (!parse_process_id(pid_text, switches.pid_filter) || switches.pid_filter == 0))
    return false;
  // Optional, so the result is ignored; an empty root turns the missing-module rule off.
  context.args.switch_text("runtime_root", switches.runtime_root);
  return true;
}

// Returns false only for bad switches, before anything is written. Later failures end up in the
// report.
bool inspect_stale_tsf_holders(TkxConsoleContext& context) {
  TkxHolderScanSwitches switches;
  if (!read_holder_scan_switches(context, switches)) return false;
  // The names bind by position, not by name. Reordering the string fields of TkxHolderScanSwitches
  // would swap these values without a compile error.
  const auto& [new_runtime_dir, output_path, runtime_root, pid_filter] = switches;

  IkxProcessSystem& system = *context.processes;
  std::vector<std::string> holders;
  std::vector<std::string> unverified;
  std::set<std::uint32_t> seen;
  const std::set<std::uint32_t> excluded = parse_excluded_pids(system, context.args);
  bool complete = true;
  // An exception ends the scan but not the command: holders found so far are kept and the report
  // is still written.
  try {
    TkxTsfUpgradeInspector inspector(new_runtime_dir, runtime_root);
    bool inventory_complete = true;
    const std::vector<TkxProcessInfo> processes = list_session_processes(system, pid_filter, false, inventory_complete);
    if (!inventory_complete) complete = false;
    for (const TkxProcessInfo& p : processes) {
      if (seen.count(p.pid) != 0 || excluded.count(p.pid) != 0) continue;
      // Applies the filter to whatever the inventory returned, so no other process gets into a
      // report on one pid.
      if (pid_filter != 0 && p.pid != pid_filter) continue;
      seen.insert(p.pid);
      std::vector<TkxTsfModule> modules;
      std::uint32_t error = 0;
      const bool listed = list_process_tsf_modules(system, p.pid, runtime_root, modules, error);
      const std::string pid_part = " (PID " + std::to_string(p.pid) + ")";
      if (pid_filter != 0)
        context.line("Inspect PID " + std::to_string(p.pid) + ": " + std::to_string(modules.size()) +
                     " modules, error=" + std::to_string(error));
      std::string unverified_line;
      if (!listed) {
        // An unreadable process matters only while it still exists and is not protected. One that
        // ended between listing and reading leaves the report complete.
        if (!process_name_by_pid(system, p.pid).empty() && system.alive(p.pid) && !system.is_protected(p.pid)) {
          complete = false;
          unverified_line = "unverified=" + p.name + pid_part;
          unverified.push_back(unverified_line);
          context.line("TSF inspection unverified: " + p.name + pid_part + ", error " + std::to_string(error));
        }
        if (modules.empty()) continue;
      }
      bool holder = false;
      for (const TkxTsfModule& module : modules) {
        const TkxTsfModuleComparison answer = inspector.CompareModule(module);
        if (answer == TkxTsfModuleComparison::tmc_same) continue;
        holder = true;
        // An unknown module still makes the process a holder, but the report can no longer claim
        // to be complete.
        if (answer == TkxTsfModuleComparison::tmc_unknown) complete = false;
        // The bracketed number is the comparison's value: 1 for changed, 2 for unknown.
        context.line("TSF holder " + p.name + pid_part + ": " + module.path + " [" +
                     std::to_string(static_cast<int>(answer)) + "]");
      }
      if (holder) {
        holders.push_back(p.name + pid_part);
        if (!unverified_line.empty())
          unverified.erase(std::remove(unverified.begin(), unverified.end(), unverified_line), unverified.end());
      }
    }
  } catch (const std::exception& e) {
    complete = false;
    context.line(std::string("TSF holder scan incomplete: ") + e.what());
  }
  // The order ignores case and compares the whole text, so for equal names "(PID 10)" comes before
  // "(PID 9)".
  std::stable_sort(holders.begin(), holders.end(), compare_names_ci);
  std::stable_sort(unverified.begin(), unverified.end(), compare_names_ci);
  std::vector<std::string> report{"virelune_tsf_upgrade_report_v1", complete ? "complete=1" : "complete=0"};
  report.insert(report.end(), holders.begin(), holders.end());
  report.insert(report.end(), unverified.begin(), unverified.end());
  write_report_lines(output_path, report, false);
  return true;
}

}  // namespace kx
