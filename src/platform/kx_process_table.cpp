/*
 * Answers questions about processes by reading the text files and links under /proc/<pid> afresh
 * on each call; nothing is cached. The state, flags and start time all come from one split of the
 * stat file, while names come from the executable's path with the kernel's short name as fallback.
 * A process can end between any two reads, so an entry that vanishes is reported as a failure or
 * left out. Killing sends the signal and then polls the same liveness check until the deadline.
 */
#include "platform/kx_process_table.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/kx_os_error.h"
#include "platform/kx_process_spawn.h"

namespace kx {

namespace {

std::string proc_path(std::int32_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// Copies the stream to its end instead of asking for a size first, since /proc files commonly
// report a size of 0. An empty file counts as success; out is left untouched when the file cannot
// be opened.
bool read_small_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

constexpr std::string_view kx_deleted_mark = " (deleted)";

// Turns "/a/b (deleted)" into "/a/b" and sets deleted, which may be null. The size test also keeps
// the subtraction from wrapping on short paths.
std::string strip_deleted(std::string path, bool* deleted) {
  const bool marked = path.size() > kx_deleted_mark.size() &&
                      path.compare(path.size() - kx_deleted_mark.size(), kx_deleted_mark.size(), kx_deleted_mark) == 0;
  if (marked) path.resize(path.size() - kx_deleted_mark.size());
  if (deleted != nullptr) *deleted = marked;
  return path;
}

// The fields after the command name of /proc/<pid>/stat; empty when unreadable.
std::vector<std::string> stat_fields(std::int32_t pid) {
  std::string text;
  if (pid <= 0 || !read_small_file(proc_path(pid, "stat"), text)) return {};
  // The command name stands in parentheses and may itself hold blanks or a ')', so the last ')'
  // ends it: "12 (a) b) S 1" gives "S", "1". Field n of stat, counted from 1, is thus at index n -
  // 3.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(text.substr(close + 1));
  std::vector<std::string> fields;
  std::string field;
  while (rest >> field) fields.push_back(field);
  return fields;
}

// Accepts only decimal digits, which sorts out entries such as "self". The range check runs after
// each digit, so value cannot overflow however long the name is.
bool parse_pid_name(const char* name, std::int32_t& pid) {
  if (name == nullptr || *name == '\0') return false;
  std::int64_t value = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > 0x7fffffff) return false;
  }
  pid = static_cast<std::int32_t>(value);
  return pid > 0;
}

}  // namespace

bool list_processes(std::vector<TkxProcessEntry>& out) {
  out.clear();
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return false;
  // The set gives the ascending order, as readdir promises none.
  std::set<std::int32_t> pids;
  while (const dirent* entry = ::readdir(dir)) {
    std::int32_t pid = 0;
    if (parse_pid_name(entry->d_name, pid)) pids.insert(pid);
  }
  ::closedir(dir);
  for (std::int32_t pid : pids) {
    std::string name = process_name(pid);
    // An empty name means the process ended after the folder was read.
    if (!name.empty()) out.push_back({pid, std::move(name)});
  }
  return true;
}

std::string process_name(std::int32_t pid) {
  if (pid <= 0) return {};
  // The mark must go before the file name is cut out, or a program replaced while running would be
  // called "app (deleted)".
  const std::string image = strip_deleted(process_image_path(pid), nullptr);
  if (!image.empty()) {
    const auto slash = image.rfind('/');
    return slash == std::string::npos ? image : image.substr(slash + 1);
  }
  std::string comm;
  if (!read_small_file(proc_path(pid, "comm"), comm)) return {};
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\r')) comm.pop_back();
  return comm;
}

bool process_alive(std::int32_t pid) {
  const std::vector<std::string> fields = stat_fields(pid);
  // The first field is the state. A zombie (Z) keeps its /proc entry until its parent collects it,
  // so the entry alone does not show that a process still runs.
  return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

bool process_is_kernel_thread(std::int32_t pid) {
  // Field 9 of stat holds the flags; PF_KTHREAD is 0x00200000.
  const std::vector<std::string> fields = stat_fields(pid);
  if (fields.size() < 7) return false;
  try {
    return (std::stoull(fields[6]) & 0x00200000ull) != 0;
  } catch (...) {
    return false;
  }
}

bool process_environment(std::int32_t pid, std::vector<std::string>& out) {
  out.clear();
  std::string text;
  if (pid <= 0 || !read_small_file(proc_path(pid, "environ"), text)) return false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    // Entries end with a zero byte, so "A=1", "B=2" come out of "A=1\0B=2\0"; a last one without
    // it runs to the end of the text, and empty ones are skipped.
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool process_owner_uid(std::int32_t pid, std::uint32_t& uid) {
  std::string text;
  if (pid <= 0 || !read_small_file(proc_path(pid, "status"), text)) return false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    // The line lists the real, effective, saved and file system ids in that order, and only the
    // first is taken.
    std::istringstream values(line.substr(4));
    std::uint64_t real = 0;
    if (!(values >> real)) return false;
    uid = static_cast<std::uint32_t>(real);
    return true;
  }
  return false;
}

std::uint64_t process_start_ticks(std::int32_t pid) {
  // Field 22 of stat, the 20th after the command name.
  const std::vector<std::string> fields = stat_fields(pid);
  // Field 22 lies at index 19, so at least 20 fields are needed.
  if (fields.size() < 20) return 0;
  try {
    return std::stoull(fields[19]);
  } catch (...) {
    return 0;
  }
}

bool process_mapped_files(std::int32_t pid, std::vector<TkxMappedFile>& out, std::uint32_t& error) {
  out.clear();
  error = 0;
  if (pid <= 0) {
    error = kx_error_invalid_parameter;
    return false;
  }
  std::ifstream in(proc_path(pid, "maps"));
  if (!in) {
    // A live process whose map will not open is reported as access denied; one that is gone gets
    // the same code as an invalid pid.
    error = process_alive(pid) ? kx_error_access_denied : kx_error_invalid_parameter;
    return false;
  }
  std::set<std::string> seen;
  std::string line;
  bool any_line = false;
  while (std::getline(in, line)) {
    any_line = true;
    // address perms offset dev inode path
    std::size_t pos = 0;
    // Steps over five blank-separated fields and leaves pos at the path, which is kept whole even
    // with blanks in it. Mappings without a name end with npos.
    for (int field = 0; field < 5 && pos != std::string::npos; ++field) {
      pos = line.find(' ', pos);
      if (pos != std::string::npos) pos = line.find_first_not_of(' ', pos);
    }
    if (pos == std::string::npos || line[pos] != '/') continue;
    bool deleted = false;
    std::string path = strip_deleted(line.substr(pos), &deleted);
    // The key is the text before the mark is stripped, so a replaced file and its successor under
    // the same path are both listed.
    if (!seen.insert(line.substr(pos)).second) continue;
    out.push_back({std::move(path), deleted});
  }
  if (!any_line && in.bad()) {
    error = kx_error_access_denied;
    return false;
  }
  // A map that cannot be read (another user's process) reads as empty.
  if (!any_line && !process_alive(pid)) {
    error = kx_error_invalid_parameter;
    return false;
  }
  return true;
}

bool process_open_files(std::int32_t pid, std::vector<std::string>& out) {
  out.clear();
  if (pid <= 0) return false;
  const std::string folder = proc_path(pid, "fd");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096];
    const std::string link = folder + "/" + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    // Sockets, pipes and the like have targets such as "pipe:[123]", which do not start with a
    // slash. readlink adds no terminating zero, so n sets the length below.
    if (n <= 0 || target[0] != '/') continue;
    out.push_back(strip_deleted(std::string(target, static_cast<std::size_t>(n)), nullptr));
  }
  ::closedir(dir);
  return true;
}

bool kill_process(std::int32_t pid, int wait_ms, bool& ended) {
  ended = false;
  // The pid check matters here: kill treats 0 and negative values as process groups or as every
  // process it may signal.
  if (pid <= 0 || ::kill(pid, SIGKILL) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (process_alive(pid)) {
    // Time is up, but the signal was delivered: true, with ended still false.
    if (std::chrono::steady_clock::now() >= deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ended = true;
  return true;
}

// The real user id, comparable with what process_owner_uid reads; the effective one differs in a
// set-user-ID program.
std::uint32_t current_user_id() { return static_cast<std::uint32_t>(::getuid()); }
std::uint32_t current_effective_user_id() { return static_cast<std::uint32_t>(::geteuid()); }

}  // namespace kx
