#pragma once
// The running processes as /proc shows them: names, owners, start times, the
// files each has mapped or open, and ending one. Paths are UTF-8. Every
// reader answers for a process that has gone (or that another user hides) as
// for one that does not exist.
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

struct TkxProcessEntry {
  std::int32_t pid = 0;
  // The executable's file name (from /proc/<pid>/exe), else the kernel's
  // short command name (/proc/<pid>/comm), which may be cut to 15 bytes.
  std::string name;
};

// Every process in /proc in ascending pid order; false when /proc cannot be read.
bool list_processes(std::vector<TkxProcessEntry>& out);
// The name as list_processes gives it; empty when the process does not exist.
std::string process_name(std::int32_t pid);
// True while the process exists and has not ended (a zombie has ended).
bool process_alive(std::int32_t pid);
// Kernel threads have no program of their own and never load user files.
bool process_is_kernel_thread(std::int32_t pid);
// The real user id of the process; false when it cannot be read.
bool process_owner_uid(std::int32_t pid, std::uint32_t& uid);
// The environment the process was started with (/proc/<pid>/environ), as
// name=value entries; false when it cannot be read (another user's process).
bool process_environment(std::int32_t pid, std::vector<std::string>& out);
// The start time in clock ticks since boot; 0 when it cannot be read. With
// the pid it names one process instance.
std::uint64_t process_start_ticks(std::int32_t pid);

struct TkxMappedFile {
  std::string path;      // as the kernel names it, without the " (deleted)" mark
  bool deleted = false;  // the file was removed or replaced after it was mapped
};

// The distinct files mapped into the process, in address order. False with
// error (kx_os_error.h codes) when the map cannot be read.
bool process_mapped_files(std::int32_t pid, std::vector<TkxMappedFile>& out, std::uint32_t& error);
// The files the process holds open (the targets of /proc/<pid>/fd); false
// when the folder cannot be read.
bool process_open_files(std::int32_t pid, std::vector<std::string>& out);

// Kills the process (SIGKILL) and waits up to wait_ms for it to end. True when
// the signal was delivered, whether or not it ended in time; ended tells.
bool kill_process(std::int32_t pid, int wait_ms, bool& ended);

std::uint32_t current_user_id();
std::uint32_t current_effective_user_id();

}  // namespace kx
