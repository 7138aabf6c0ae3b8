#pragma once
// Memory figures of the running process, for the benchmark programs.
#include <cstdint>

namespace kx {

// The largest resident set the process has had so far, in KiB (getrusage's
// ru_maxrss, else VmHWM of /proc/self/status); 0 when neither can be read.
std::int64_t peak_resident_set_kb();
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
};
TkxResidentParts current_resident_parts();

}  // namespace kx
