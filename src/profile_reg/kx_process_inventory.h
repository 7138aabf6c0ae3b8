#pragma once
// The console's view of the running processes: lookups by name and pid, the
// user's process inventory, the excluded-pid set, the processes that hold the
// runtime's files, and termination. Everything goes through IkxProcessSystem
// so that tests can stage processes.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class TkxConsoleArgs;

struct TkxProcessInfo {
  std::string name;
  std::uint32_t pid = 0;
  bool operator==(const TkxProcessInfo&) const = default;
};

struct TkxSystemProcess {
  std::uint32_t pid = 0;
  std::string name;  // the image's file name
};

struct TkxModuleMapping {
  std::string path;
  bool deleted = false;  // the file at the path is no longer the one mapped
};

// Where a process belongs: its user, its login session and the run-time
// folder its programs meet in. The console acts only on processes of its
// caller's scope, so neither root nor a user ends or lists another session's
// input method.
struct TkxProcessScope {
  std::uint32_t uid = 0;
  std::string session;      // XDG_SESSION_ID; empty when the process has none
  std::string runtime_dir;  // XDG_RUNTIME_DIR without trailing '/'; empty when unset
  bool operator==(const TkxProcessScope&) const = default;
};
// Same user and run-time folder, and the same session when both have one.
bool same_process_scope(const TkxProcessScope& a, const TkxProcessScope& b);

class IkxProcessSystem {
 public:
  virtual ~IkxProcessSystem() = default;
  // Every process; false when the table cannot be read.
  virtual bool snapshot(std::vector<TkxSystemProcess>& out) = 0;
  virtual bool alive(std::uint32_t pid) = 0;
  // The full image path; false when it cannot be read.
  virtual bool image_path(std::uint32_t pid, std::string& path) = 0;
  // The session a process runs in (the user it runs as); false when unreadable.
  virtual bool session_of(std::uint32_t pid, std::uint32_t& session) = 0;
  // The scope of a process (own_pid() gives the caller's); false when it
  // cannot be read, as for another user's process.
  virtual bool scope_of(std::uint32_t pid, TkxProcessScope& scope) = 0;
  // Kernel threads and the like, which are not part of any user's session.
  virtual bool is_system_process(std::uint32_t pid) = 0;
  // A process that cannot be inspected by design.
  virtual bool is_protected(std::uint32_t pid) = 0;
  // The files the process has mapped; false with an error code when the map cannot be read.
  virtual bool mapped_files(std::uint32_t pid, std::vector<TkxModuleMapping>& out, std::uint32_t& error) = 0;
  // The files it holds open.
  virtual bool open_files(std::uint32_t pid, std::vector<std::string>& out) = 0;
  // Ends the process at once and waits up to wait_ms; true when it was ended
  // (whether or not within the wait).
  virtual bool terminate(std::uint32_t pid, int wait_ms) = 0;
  // Starts a program detached, in its own folder; false when it cannot start.
  virtual bool start_program(const std::string& path) = 0;
  virtual std::uint32_t own_pid() = 0;
  virtual void pause_ms(int ms) = 0;
};

// The system's own processes (/proc) and program starts.
IkxProcessSystem& system_processes();

// Whether the process belongs to the caller's scope; false when either
// scope cannot be read.
bool in_caller_scope(IkxProcessSystem& system, std::uint32_t pid);

// Lookups. Processes by name and the holders of a file are those of the
// caller's scope only.
std::vector<TkxProcessInfo> find_processes_by_name(IkxProcessSystem& system, std::string_view wanted);
bool is_process_running(IkxProcessSystem& system, std::string_view wanted);
// Empty for pid 0 and for a pid the table does not hold.
std::string process_name_by_pid(IkxProcessSystem& system, std::uint32_t pid);
bool is_shell_process(IkxProcessSystem& system, const TkxProcessInfo& info);
bool is_search_process(std::string_view name);

// The user's processes (filter: only that pid when not 0; shell_only: only
// Explorer and Search images). complete turns false when the table could not
// be read or a living, unprotected process's session could not be read.
std::vector<TkxProcessInfo> list_session_processes(IkxProcessSystem& system, std::uint32_t pid_filter, bool shell_only,
                                                   bool& complete);

// This program's pid and, with an "exclude_pid" switch above 0, that pid and
// every process with the same image name.
std::set<std::uint32_t> parse_excluded_pids(IkxProcessSystem& system, const TkxConsoleArgs& args);

// Fields of one comma-separated line; quoted fields may hold commas and "" for a quote.
std::vector<std::string> parse_csv_line(std::string_view line);

// Processes that have a module of that file name (ASCII case ignored) mapped.
std::vector<TkxProcessInfo> list_tsf_module_holders(IkxProcessSystem& system, std::string_view module_name,
                                                    const std::function<void(const std::string&)>& out = {});
// Processes that hold the file open or mapped; empty when the file does not exist.
std::vector<TkxProcessInfo> list_file_holders(IkxProcessSystem& system, const std::string& file_path);

void add_process_info_unique(std::vector<TkxProcessInfo>& list, std::set<std::uint32_t>& seen, std::string_view name,
                             std::uint32_t pid);

std::vector<std::string> runtime_file_set(const std::string& runtime_dir, const std::string& data_dir,
                                          bool include_dlls);
std::vector<TkxProcessInfo> collect_runtime_processes(IkxProcessSystem& system, const TkxConsoleArgs& args,
                                                      const std::string& runtime_dir, const std::string& data_dir,
                                                      bool include_dlls);

using TkxLineSink = std::function<void(const std::string&)>;

bool terminate_process(IkxProcessSystem& system, std::uint32_t pid);
bool stop_processes_by_name(IkxProcessSystem& system, std::string_view wanted, const TkxLineSink& out);
// Ends every process of the name that does not run from expected_path.
bool replace_stale_processes(IkxProcessSystem& system, std::string_view wanted, const std::string& expected_path,
                             bool& running_from_path, const TkxLineSink& out);

void sort_process_infos_by_pid(std::vector<TkxProcessInfo>& list);
std::vector<std::string> format_process_lines(const std::vector<TkxProcessInfo>& list);
std::string format_process(const TkxProcessInfo& info);

}  // namespace kx
