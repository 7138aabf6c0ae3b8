/*
 * Replaces the process system, the front-end files and the console streams with objects in memory.
 * Queries and terminations work on one process table, so a terminated entry is missing from every
 * later snapshot and lookup. The file fake keeps path and bytes in a map, with switches for failed
 * or damaged writes and failed removals. The test console ties these fakes to a context and
 * captures its output, which can then be checked line by line.
 */
#pragma once
// Test doubles of the console's facilities: a staged process table, the
// framework's description folders in memory, and a console context over them.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "profile_reg/kx_console_context.h"
#include "profile_reg/kx_front_end_registration.h"
#include "profile_reg/kx_process_inventory.h"

namespace kx {

struct TkxFakeProcess {
  // Lookups go by pid and stop at the first match, so each entry needs a pid of its own.
  std::uint32_t pid = 0;
  std::string name;
  std::string image;  // empty: cannot be read
  bool session_readable = true;
  bool system = false;
  bool protected_process = false;
  bool maps_readable = true;
  // Reported by mapped_files only while maps_readable is false.
  std::uint32_t maps_error = 5;
  std::vector<TkxModuleMapping> maps;
  std::vector<std::string> open;
  bool terminable = true;
  // Another session's or user's process, out of the console's reach.
  bool foreign = false;
};

class TkxFakeProcessSystem : public IkxProcessSystem {
 public:
  std::vector<TkxFakeProcess> processes;
  // Affects snapshot alone; lookups by pid go on answering from the table.
  bool snapshot_fails = false;
  std::uint32_t self_pid = 1;
  std::vector<std::uint32_t> terminated;
  std::vector<std::string> started;
  std::uint64_t paused_ms = 0;
  // What a start does: by default nothing comes up.
  std::function<void(TkxFakeProcessSystem&, const std::string&)> on_start;
  // Independent of on_start: a start can report failure and still bring a process up, or report
  // success with nothing running.
  bool start_result = true;

  // The returned reference points into the vector. Finish setting its fields before the next add
  // or terminate, since either may move the entries.
  TkxFakeProcess& add(std::uint32_t pid, std::string name, std::string image = {}) {
    TkxFakeProcess p;
    p.pid = pid;
    p.name = std::move(name);
    p.image = std::move(image);
    processes.push_back(std::move(p));
    return processes.back();
  }
  // The pointer is good only until the table changes; null means that no such process is running.
  TkxFakeProcess* find(std::uint32_t pid) {
    for (TkxFakeProcess& p : processes)
      if (p.pid == pid) return &p;
    return nullptr;
  }

  bool snapshot(std::vector<TkxSystemProcess>& out) override {
    // Emptied before the failure check, so a failed snapshot leaves no entries from an earlier
    // one.
    out.clear();
    if (snapshot_fails) return false;
    for (const TkxFakeProcess& p : processes) out.push_back({p.pid, p.name});
    return true;
  }
  bool alive(std::uint32_t pid) override { return find(pid) != nullptr; }
  bool image_path(std::uint32_t pid, std::string& path) override {
    const TkxFakeProcess* p = find(pid);
    path = p != nullptr ? p->image : std::string();
    // An absent process and one whose image was left empty look the same to the caller: false and
    // an empty path.
    return !path.empty();
  }
  bool session_of(std::uint32_t pid, std::uint32_t& session) override {
    const TkxFakeProcess* p = find(pid);
    // Written even when the call returns false, so the result, not the value, tells whether the
    // session could be read.
    session = 1000;
    return p != nullptr && p->session_readable;
  }
  bool scope_of(std::uint32_t pid, TkxProcessScope& scope) override {
    scope = TkxProcessScope{1000, "2", "/run/user/1000"};
    // The console's own pid needs no entry in the table; it always has the default scope.
    if (pid == self_pid) return true;
    const TkxFakeProcess* p = find(pid);
    if (p == nullptr) return false;
    // Only the session differs for a foreign process: "7" instead of "2", with the user and the
    // runtime folder unchanged.
    if (p->foreign) scope.session = "7";
    return true;
  }
  bool is_system_process(std::uint32_t pid) override {
    const TkxFakeProcess* p = find(pid);
    return p != nullptr && p->system;
  }
  bool is_protected(std::uint32_t pid) override {
    const TkxFakeProcess* p = find(pid);
    return p != nullptr && p->protected_process;
  }
  bool mapped_files(std::uint32_t pid, std::vector<TkxModuleMapping>& out, std::uint32_t& error) override {
    out.clear();
    error = 0;
    const TkxFakeProcess* p = find(pid);
    if (p == nullptr || !p->maps_readable) {
      // A missing process gives 87, a staged one with unreadable maps its own maps_error, so
      // callers can tell a process that ended from one that refuses.
      error = p == nullptr ? 87 : p->maps_error;
      return false;
    }
    out = p->maps;
    return true;
  }
  bool open_files(std::uint32_t pid, std::vector<std::string>& out) override {
    const TkxFakeProcess* p = find(pid);
    out = p != nullptr ? p->open : std::vector<std::string>();
    return p != nullptr;
  }
  bool terminate(std::uint32_t pid, int) override {
    TkxFakeProcess* p = find(pid);
    // A refused termination is not recorded and leaves the entry in place.
    if (p == nullptr || !p->terminable) return false;
    terminated.push_back(pid);
    // The lambda compares with the pid argument and not through p, because remove_if shifts the
    // entries p points into.
    processes.erase(
        std::remove_if(processes.begin(), processes.end(), [pid](const TkxFakeProcess& q) { return q.pid == pid; }),
        processes.end());
    return true;
  }
  bool start_program(const std::string& path) override {
    started.push_back(path);
    // Runs after the path is recorded, and gets the fake itself so that it can add the processes
    // the program would bring up.
    if (on_start) on_start(*this, path);
    return start_result;
  }
  std::uint32_t own_pid() override { return self_pid; }
  // Adds up the requested waits without sleeping: pauses of 200 and 300 leave 500.
  void pause_ms(int ms) override { paused_ms += static_cast<std::uint64_t>(ms); }
};

class TkxFakeFrontEndFiles : public IkxFrontEndFiles {
 public:
  std::vector<std::string> root_list{"/home/user/.local/share/fcitx5", "/usr/share/fcitx5"};
  std::map<std::string, std::string> files;
  bool write_fails = false;
  bool remove_fails = false;
  // Read-back gives other bytes than were written.
  bool corrupt_writes = false;
  // Counts writes that reported success, damaged ones included; refused writes leave it alone.
  int writes = 0;

  std::vector<std::string> roots() const override { return root_list; }
  std::optional<std::string> read(const std::string& path) const override {
    const auto it = files.find(path);
    // A missing file gives no value, while an empty file gives an empty string.
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool write_atomic(const std::string& path, const std::string& bytes) override {
    if (write_fails) return false;
    ++writes;
    // Keeps the first half only, so 9 bytes are stored as 4, and still reports success. Just a
    // caller that reads the file back can notice.
    files[path] = corrupt_writes ? bytes.substr(0, bytes.size() / 2) : bytes;
    return true;
  }
  bool remove(const std::string& path) override {
    // With removal failing, a path that was never there still counts as removed; an existing file
    // stays and gives false.
    if (remove_fails) return files.count(path) == 0;
    files.erase(path);
    return true;
  }
};

// A console context writing to a string, over the given fakes.
struct TkxTestConsole {
  std::ostringstream out;
  std::istringstream in;
  TkxConsoleContext context;

  TkxTestConsole(std::vector<std::string> args, IkxProcessSystem* processes = nullptr,
                 IkxFrontEndFiles* front_end = nullptr, const std::string& program_path = "/opt/virelune/bin/prog") {
    context.args = TkxConsoleArgs(std::move(args));
    // The context points at this object's own streams, so the console must stay where it was built
    // for as long as the context is used.
    context.out = &out;
    context.in = &in;
    context.program_path = program_path;
    context.processes = processes;
    context.front_end = front_end;
  }
  // Give the answers before the console reads: str() replaces the text but does not clear an
  // end-of-input state the stream has already reached.
  void answer(const std::string& text) { in.str(text); }
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    // Splits a copy of the output, so looking at the lines consumes nothing and can be repeated
    // between steps. A last line without a newline counts too.
    std::istringstream s(out.str());
    std::string line;
    while (std::getline(s, line)) result.push_back(line);
    return result;
  }
  bool has_line(const std::string& text) const {
    const std::vector<std::string> all = lines();
    // The whole line must be equal; a part of it is no match.
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  int count_lines(const std::string& text) const {
    const std::vector<std::string> all = lines();
    return static_cast<int>(std::count(all.begin(), all.end(), text));
  }
};

// The lines of a report file the console wrote: after its byte-order mark,
// each line ends with CR LF.
inline std::vector<std::string> report_file_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  // Skips the three bytes of the mark. For the mark followed by "ab\r\ncd\r\n", 11 bytes in all,
  // start goes 3, 7, 11 and the result is "ab" and "cd".
  std::size_t start = 3;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace kx
