#pragma once
// Memory figures of the running process, for the benchmark programs.
#include <cstdint>

namespace kx {

// The largest resident set the process has had so far, in KiB (getrusage's
// ru_maxrss, else VmHWM of /proc/self/status); 0 when neither can be read.
std::int64_t peak_resident_set_kb();
// The resident set now, in KiB (VmRSS of /proc/self/status); 0 when unknown.
std::int64_t current_resident_set_kb();

}  // namespace kx
