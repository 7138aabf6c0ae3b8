/*
 * Finds, filters, describes and ends running processes on Linux through the IkxProcessSystem
 * interface. Lookups take a fresh snapshot of the process table and then query single pids, so a
 * process may end between the two steps. Searches by name and by held file pass through
 * in_caller_scope, while list_session_processes and process_name_by_pid work on the whole table.
 * collect_runtime_processes merges the name, module and file searches into one list without
 * duplicates, and the stop and replace functions act on the name search.
 */
#include "profile_reg/kx_process_inventory.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <chrono>
#include <thread>

#include "common/kx_text.h"
#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"
#include "platform/kx_process.h"
#include "platform/kx_process_spawn.h"
#include "platform/kx_process_table.h"
#include "profile_reg/kx_console_frame.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {

namespace {

// Upper bound in milliseconds for one terminate call; a loop that ends several processes can wait
// this long for each in turn.
constexpr int kx_terminate_wait_ms = 5000;

class TkxLinuxProcessSystem final : public IkxProcessSystem {
 public:
  bool snapshot(std::vector<TkxSystemProcess>& out) override {
    // Cleared before the read, so a failure leaves the caller an empty list and not the rows of an
    // earlier call.
    out.clear();
    std::vector<TkxProcessEntry> entries;
    if (!list_processes(entries)) return false;
    for (const TkxProcessEntry& e : entries) out.push_back({static_cast<std::uint32_t>(e.pid), e.name});
    return true;
  }
  bool alive(std::uint32_t pid) override { return process_alive(as_pid(pid)); }
  bool image_path(std::uint32_t pid, std::string& path) override {
    path = trim8(process_image_path(as_pid(pid)));
    // Linux appends this marker to the image link of a process whose file was unlinked. Removing
    // it turns "/opt/a/host (deleted)" into "/opt/a/host", so path comparisons work on the path
    // alone.
    static constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    return !path.empty();
  }
  // The number handed back is the owner's uid; the login session named in the environment is read
  // only by scope_of.
  bool session_of(std::uint32_t pid, std::uint32_t& session) override {
    return process_owner_uid(as_pid(pid), session);
  }
  // Fails when the owner or the environment cannot be read. A process that merely lacks the
  // variables succeeds with empty strings. Trailing slashes go, so "/run/user/1000/" and
  // "/run/user/1000" compare equal, but a lone "/" stays.
  bool scope_of(std::uint32_t pid, TkxProcessScope& scope) override {
    scope = TkxProcessScope{};
    std::vector<std::string> environment;
    if (!process_owner_uid(as_pid(pid), scope.uid) || !process_environment(as_pid(pid), environment)) return false;
    for (const std::string& entry : environment) {
      // 15 and 16 are the prefix lengths including the '=', so "XDG_SESSION_ID=3" yields "3". If a
      // variable occurs twice, the last entry wins.
      if (entry.rfind("XDG_SESSION_ID=", 0) == 0) scope.session = entry.substr(15);
      if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) scope.runtime_dir = entry.substr(16);
    }
    while (scope.runtime_dir.size() > 1 && scope.runtime_dir.back() == '/') scope.runtime_dir.pop_back();
    return true;
  }
  bool is_system_process(std::uint32_t pid) override { return process_is_kernel_thread(as_pid(pid)); }
  // With no process counted as protected, list_session_processes reports an incomplete list for
  // any living process whose owner cannot be read.
  bool is_protected(std::uint32_t) override { return false; }
  bool mapped_files(std::uint32_t pid, std::vector<TkxModuleMapping>& out, std::uint32_t& error) override {
    out.clear();
    std::vector<TkxMappedFile> files;
    if (!process_mapped_files(as_pid(pid), files, error)) return false;
    for (TkxMappedFile& f : files) out.push_back({std::move(f.path), f.deleted});
    return true;
  }
  bool open_files(std::uint32_t pid, std::vector<std::string>& out) override {
    return process_open_files(as_pid(pid), out);
  }
  // The ended flag is dropped on purpose of the interface: true means the kill succeeded, and the
  // process may still be going away when the wait runs out.
  bool terminate(std::uint32_t pid, int wait_ms) override {
    bool ended = false;
    return kill_process(as_pid(pid), wait_ms, ended);
  }
  bool start_program(const std::string& path) override {
    return spawn_detached_program(path, {}, path_folder(path)).started;
  }
  std::uint32_t own_pid() override { return current_process_id(); }
  void pause_ms(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  // A pid above 0x7fffffff becomes 0 and does not wrap to a negative number, which Unix calls such
  // as kill take as a process group.
  static std::int32_t as_pid(std::uint32_t pid) { return pid > 0x7fffffffu ? 0 : static_cast<std::int32_t>(pid); }
};

}  // namespace

// Built on the first call and shared by later callers, who hold a reference and do not own it.
IkxProcessSystem& system_processes() {
  static TkxLinuxProcessSystem system;
  return system;
}

// Looser than operator==: an empty session matches any other. With equal uid and folder, "2"
// matches "" and "" matches "5", yet "2" does not match "5", so the relation cannot be used for
// grouping.
bool same_process_scope(const TkxProcessScope& a, const TkxProcessScope& b) {
  if (a.uid != b.uid || a.runtime_dir != b.runtime_dir) return false;
  return a.session.empty() || b.session.empty() || a.session == b.session;
}

// The caller's own scope is read again on each call. A process whose scope cannot be read counts
// as outside, which keeps it out of the searches built on this test.
bool in_caller_scope(IkxProcessSystem& system, std::uint32_t pid) {
  TkxProcessScope caller;
  TkxProcessScope process;
  return system.scope_of(system.own_pid(), caller) && system.scope_of(pid, process) &&
         same_process_scope(caller, process);
}

// The name test runs first, so environments are read only for processes that match. A table that
// cannot be read gives the same empty list as no match, and is_process_running then answers false.
std::vector<TkxProcessInfo> find_processes_by_name(IkxProcessSystem& system, std::string_view wanted) {
  std::vector<TkxProcessInfo> out;
  std::vector<TkxSystemProcess> table;
  if (!system.snapshot(table)) return out;
  for (const TkxSystemProcess& p : table)
    if (process_name_matches(p.name, wanted) && in_caller_scope(system, p.pid)) out.push_back({p.name, p.pid});
  return out;
}

bool is_process_running(IkxProcessSystem& system, std::string_view wanted) {
  return !find_processes_by_name(system, wanted).empty();
}

std::string process_name_by_pid(IkxProcessSystem& system, std::uint32_t pid) {
  if (pid == 0) return {};
  std::vector<TkxSystemProcess> table;
  if (!system.snapshot(table)) return {};
  for (const TkxSystemProcess& p : table)
    if (p.pid == pid) return p.name;
  return {};
}

bool is_search_process(std::string_view name) {
  return same_text_ascii_ci8(name, "SearchHost.exe") || same_text_ascii_ci8(name, "SearchApp.exe");
}

namespace {
bool is_shell_image_name(std::string_view name) {
  return same_text_ascii_ci8(name, "explorer.exe") || is_search_process(name);
}
}  // namespace

// The second lookup is needed because info.name may be the "PID n" text that
// add_process_info_unique puts in place of an empty name.
bool is_shell_process(IkxProcessSystem& system, const TkxProcessInfo& info) {
  return is_shell_image_name(info.name) || is_shell_image_name(process_name_by_pid(system, info.pid));
}

std::vector<TkxProcessInfo> list_session_processes(IkxProcessSystem& system, std::uint32_t pid_filter, bool shell_only,
                                                   bool& complete) {
  complete = true;
  std::vector<TkxProcessInfo> out;
  std::vector<TkxSystemProcess> table;
  if (!system.snapshot(table)) {
    complete = false;
    return out;
  }
  for (const TkxSystemProcess& p : table) {
    if (p.pid == 0) continue;
    // This filter and the next two run before session_of, so a row they drop cannot turn complete
    // false.
    if (pid_filter != 0 && p.pid != pid_filter) continue;
    if (shell_only && !is_shell_image_name(p.name)) continue;
    if (system.is_system_process(p.pid)) continue;
    std::uint32_t session = 0;
    if (!system.session_of(p.pid, session)) {
      // The failed read counts only if a new snapshot still names the process and it is alive and
      // unprotected. One that ended after the first snapshot is simply left out.
      if (!process_name_by_pid(system, p.pid).empty() && system.alive(p.pid) && !system.is_protected(p.pid))
        complete = false;
      continue;
    }
    out.push_back({p.name, p.pid});
  }
  return out;
}

std::set<std::uint32_t> parse_excluded_pids(IkxProcessSystem& system, const TkxConsoleArgs& args) {
  std::set<std::uint32_t> pids{system.own_pid()};
  std::string value;
  if (!args.switch_text("exclude_pid", value)) return pids;
  // Blanks and control characters are removed anywhere in the value, so " 21 " becomes "21". The
  // unsigned cast keeps bytes from 0x80 up from comparing as negative and being dropped too.
  std::string compact;
  for (char c : value)
    if (static_cast<unsigned char>(c) > 0x20) compact.push_back(c);
  std::int32_t pid = 0;
  if (!try_parse_int(u16(compact), pid) || pid <= 0) return pids;
  // Inserted before the table is read, so the pid stays excluded even when the snapshot fails or
  // has no row for it.
  pids.insert(static_cast<std::uint32_t>(pid));
  std::vector<TkxSystemProcess> table;
  if (!system.snapshot(table)) return pids;
  std::string image;
  for (const TkxSystemProcess& p : table)
    if (p.pid == static_cast<std::uint32_t>(pid)) image = p.name;
  // Without this return, an unknown pid would leave image empty and exclude each process whose
  // name is empty.
  if (image.empty()) return pids;
  for (const TkxSystemProcess& p : table)
    if (same_text_ascii_ci8(p.name, image)) pids.insert(p.pid);
  return pids;
}

// Quotes switch quoting on and off anywhere in a field, so x"y,z"w,3 gives "xy,zw" and "3". An
// empty line gives one empty field, and after an unclosed quote the rest of the line, commas
// included, belongs to the last field.
std::vector<std::string> parse_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        // The second quote of a pair is skipped here; otherwise the next round would take it as
        // the closing quote.
        if (i + 1 < line.size() && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it must be cleared before the next field
      // is collected.
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

// The first name given for a pid stays. list and seen must be passed together from call to call,
// since duplicates are detected through seen alone. A blank name for pid 7 is stored as "PID 7".
void add_process_info_unique(std::vector<TkxProcessInfo>& list, std::set<std::uint32_t>& seen, std::string_view name,
                             std::uint32_t pid) {
  if (pid == 0 || seen.count(pid) != 0) return;
  std::string text = trim8(name);
  if (text.empty()) text = "PID " + std::to_string(pid);
  list.push_back({std::move(text), pid});
  seen.insert(pid);
}

std::vector<TkxProcessInfo> list_tsf_module_holders(IkxProcessSystem& system, std::string_view module_name,
                                                    const TkxLineSink& out) {
  std::vector<TkxProcessInfo> holders;
  std::vector<TkxSystemProcess> table;
  if (!system.snapshot(table)) {
    // The sink defaults to an empty std::function, and calling that would throw.
    if (out) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " (exit %d, error %d)", -1, 0);
      out("TSF module inventory failed: " + std::string(module_name) + buf);
    }
    return holders;
  }
  std::set<std::uint32_t> seen;
  for (const TkxSystemProcess& p : table) {
    std::vector<TkxModuleMapping> maps;
    std::uint32_t error = 0;
    if (!in_caller_scope(system, p.pid) || !system.mapped_files(p.pid, maps, error)) continue;
    for (const TkxModuleMapping& m : maps) {
      // Only the file name is compared, so a copy in another folder counts, and so does a mapping
      // whose file was deleted.
      if (same_text_ascii_ci8(path_file_name(m.path), module_name)) {
        add_process_info_unique(holders, seen, p.name, p.pid);
        break;
      }
    }
  }
  return holders;
}

// Paths are compared as exact text, so file_path must be spelled the way the system reports it.
std::vector<TkxProcessInfo> list_file_holders(IkxProcessSystem& system, const std::string& file_path) {
  std::vector<TkxProcessInfo> holders;
  if (!file_exists(file_path)) return holders;
  std::vector<TkxSystemProcess> table;
  if (!system.snapshot(table)) return holders;
  std::set<std::uint32_t> seen;
  for (const TkxSystemProcess& p : table) {
    if (!in_caller_scope(system, p.pid)) continue;
    bool holds = false;
    std::vector<std::string> files;
    if (system.open_files(p.pid, files)) holds = std::find(files.begin(), files.end(), file_path) != files.end();
    // A file can stay mapped after its descriptor is closed, so the maps are searched when the
    // open files show nothing. Deleted mappings are passed over because the path no longer names
    // the mapped file.
    if (!holds) {
      std::vector<TkxModuleMapping> maps;
      std::uint32_t error = 0;
      if (system.mapped_files(p.pid, maps, error))
        holds = std::any_of(maps.begin(), maps.end(),
                            [&](const TkxModuleMapping& m) { return !m.deleted && m.path == file_path; });
    }
    if (holds) add_process_info_unique(holders, seen, p.name, p.pid);
  }
  return holders;
}

// An empty folder contributes no files, and existence is not checked here. The order matters:
// collect_runtime_processes lists holders in it.
std::vector<std::string> runtime_file_set(const std::string& runtime_dir, const std::string& data_dir,
                                          bool include_dlls) {
  std::vector<std::string> files;
  if (include_dlls && !runtime_dir.empty())
    files.push_back(join_path(runtime_dir, std::string(kx_front_end_library_name)));
  if (!data_dir.empty()) {
    files.push_back(join_path(data_dir, "dict_sc.db"));
    files.push_back(join_path(data_dir, "dict_tc.db"));
  }
  return files;
}

// The order is framework, host, tray, then holders file by file; a process found several ways
// keeps its first place. The result is not sorted by pid.
std::vector<TkxProcessInfo> collect_runtime_processes(IkxProcessSystem& system, const TkxConsoleArgs& args,
                                                      const std::string& runtime_dir, const std::string& data_dir,
                                                      bool include_dlls) {
  const std::set<std::uint32_t> excluded = parse_excluded_pids(system, args);
  std::set<std::uint32_t> seen;
  std::vector<TkxProcessInfo> list;
  for (std::string_view name : {kx_framework_process_name, kx_host_process_name, kx_tray_process_name}) {
    for (const TkxProcessInfo& p : find_processes_by_name(system, name))
      if (excluded.count(p.pid) == 0) add_process_info_unique(list, seen, p.name, p.pid);
  }
  // Shell processes are left out only when found as holders; the searches by name above do not
  // test for them.
  auto add_holders = [&](const std::vector<TkxProcessInfo>& holders) {
    for (const TkxProcessInfo& p : holders)
      if (excluded.count(p.pid) == 0 && !is_shell_process(system, p))
        add_process_info_unique(list, seen, p.name, p.pid);
  };
  for (const std::string& file : runtime_file_set(runtime_dir, data_dir, include_dlls)) {
    const std::string name = path_file_name(file);
    // The library is searched twice: by name, which finds copies loaded from other folders, and
    // then by its exact path like the data files.
    if (same_text_ascii_ci8(name, kx_front_end_library_name)) add_holders(list_tsf_module_holders(system, name));
    add_holders(list_file_holders(system, file));
  }
  return list;
}

// Pid 0 is refused because to Unix kill it means the caller's own process group. Scope is not
// checked here, so the pid should come from a lookup that does.
bool terminate_process(IkxProcessSystem& system, std::uint32_t pid) {
  return pid != 0 && system.terminate(pid, kx_terminate_wait_ms);
}

// A failure does not end the loop, and finding no process counts as success. The sink is called
// without a test, so it must not be empty.
bool stop_processes_by_name(IkxProcessSystem& system, std::string_view wanted, const TkxLineSink& out) {
  bool ok = true;
  const std::string name(wanted);
  for (const TkxProcessInfo& p : find_processes_by_name(system, wanted)) {
    if (terminate_process(system, p.pid)) {
      out("Stopped " + name + " (PID " + std::to_string(p.pid) + ")");
    } else {
      ok = false;
      out("Failed to stop " + name + " (PID " + std::to_string(p.pid) + ")");
    }
  }
  return ok;
}

// The two results are independent: with no process of that name this returns true and leaves
// running_from_path false. A caller that needs the program running must check both, and must start
// it itself.
bool replace_stale_processes(IkxProcessSystem& system, std::string_view wanted, const std::string& expected_path,
                             bool& running_from_path, const TkxLineSink& out) {
  running_from_path = false;
  bool ok = true;
  const std::string name(wanted);
  for (const TkxProcessInfo& p : find_processes_by_name(system, wanted)) {
    std::string image;
    const bool has_image = system.image_path(p.pid, image);
    // An image path that cannot be read fails this test, so such a process is treated as stale and
    // ended.
    if (has_image && same_runtime_path(image, expected_path)) {
      running_from_path = true;
      continue;
    }
    out("Replacing stale " + name + " (PID " + std::to_string(p.pid) + ", path " +
        (has_image ? image : "<unavailable>") + ")");
    if (!terminate_process(system, p.pid)) {
      out("Failed to stop stale " + name + " (PID " + std::to_string(p.pid) + ")");
      ok = false;
    }
  }
  return ok;
}

void sort_process_infos_by_pid(std::vector<TkxProcessInfo>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TkxProcessInfo& a, const TkxProcessInfo& b) { return a.pid < b.pid; });
}

std::string format_process(const TkxProcessInfo& info) { return info.name + " (PID " + std::to_string(info.pid) + ")"; }

std::vector<std::string> format_process_lines(const std::vector<TkxProcessInfo>& list) {
  std::vector<std::string> lines;
  for (const TkxProcessInfo& p : list) lines.push_back(format_process(p));
  return lines;
}

}  // namespace kx
