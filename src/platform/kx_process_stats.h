#pragma once
// Memory figures of the running process, or of another one (a child the
// benchmark programs started), for the benchmark programs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The largest resident set the process has had so far, in KiB (getrusage's
// ru_maxrss, else VmHWM of /proc/self/status); 0 when neither can be read.
std::int64_t peak_resident_set_kb();
// The largest resident set another process has had (VmHWM of
// /proc/<pid>/status), in KiB; 0 when it cannot be read.
std::int64_t peak_resident_set_kb_of_process(std::int32_t pid);
// The resident set now, in KiB (VmRSS of /proc/self/status); 0 when unknown.
std::int64_t current_resident_set_kb();

// The resident set now by kind, in KiB, from /proc/self/smaps_rollup (all 0
// when it cannot be read): private pages (Private_Clean + Private_Dirty, what
// no other process maps) and anonymous ones (the heap, stacks and written
// private mappings). What is neither are pages of files: the program, its
// libraries and memory-mapped databases, clean and dropped first when memory
// is short.
struct TkxResidentParts {
  std::int64_t resident_kb = 0;
  std::int64_t private_kb = 0;
  std::int64_t anonymous_kb = 0;
  // The proportional set (Pss): every page divided by the number of
  // mappings that share it, so a file two mappings (or two processes) hold
  // counts once in all.
  std::int64_t proportional_kb = 0;
};
TkxResidentParts current_resident_parts();
// The same of another process (/proc/<pid>/smaps_rollup); all 0 when it
// cannot be read (it ended, or belongs to another user).
TkxResidentParts resident_parts_of_process(std::int32_t pid);

// Where a process's resident set lies, by mapping. Anonymous memory is told
// apart by its shape: the allocator's main heap ([heap]), the heaps of the
// allocator's further arenas (a mapping that starts on a 64 MiB boundary,
// the rest of the reservation held without access), thread stacks (a
// mapping right above a guard page without access, or [stack]) and the rest
// (large blocks the allocator maps one by one, buffers libraries map).
enum TkxMappingKind : std::uint8_t {
  mk_file,             // a mapped file: a program, a library, a memory-mapped database
  mk_main_heap,        // [heap]
  mk_arena_heap,       // heaps of the allocator's further arenas
  mk_thread_stack,     // stacks of the threads
  mk_other_anonymous,  // every other anonymous mapping
};

// One file (all of its mappings), or all mappings of one anonymous kind.
struct TkxMappingResidence {
  TkxMappingKind kind = mk_other_anonymous;
  std::string name;  // the file's path; empty for the anonymous kinds
  std::int32_t mappings = 0;
  std::int64_t size_kb = 0;  // address space, touched or not
  std::int64_t resident_kb = 0;
  std::int64_t private_kb = 0;
  std::int64_t anonymous_kb = 0;
  std::int64_t proportional_kb = 0;  // Pss
};

// Groups the text of a /proc/<pid>/smaps file: one row per file and one per
// anonymous kind, in the order first met. Mappings without access (guard
// pages, reserved address space) count toward the kind they belong to but
// are never resident.
std::vector<TkxMappingResidence> group_smaps_mappings(std::string_view smaps);
// group_smaps_mappings of a process's smaps; empty when it cannot be read.
std::vector<TkxMappingResidence> resident_mappings_of_process(std::int32_t pid);

}  // namespace kx
