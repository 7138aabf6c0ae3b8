#include "platform/kx_process_stats.h"

#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <string>

namespace kx {
namespace {

// The KiB figure of one "Name:   1234 kB" line of /proc/self/status.
std::int64_t status_field_kb(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = name + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    try {
      return std::stoll(line.substr(prefix.size()));
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// The largest resident set this process has reported.
std::atomic<std::int64_t> g_largest_reported_kb{0};

void note_reported(std::int64_t kb) {
  std::int64_t seen = g_largest_reported_kb.load();
  while (kb > seen && !g_largest_reported_kb.compare_exchange_weak(seen, kb)) {
  }
}

}  // namespace

std::int64_t peak_resident_set_kb() {
  // The kernel folds the resident set into the rusage high-water mark only
  // now and then, so ru_maxrss can lag behind the current figure; VmHWM takes
  // the current resident set into account. Take the larger of the two.
  std::int64_t peak = status_field_kb("VmHWM");
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > peak) peak = static_cast<std::int64_t>(usage.ru_maxrss);
  // Neither mark is raised when the set shrinks before the kernel looks
  // again, so a figure reported earlier can exceed both: the peak never
  // falls below what this process has already reported as current.
  const std::int64_t reported = g_largest_reported_kb.load();
  return peak > reported ? peak : reported;
}

std::int64_t current_resident_set_kb() {
  const std::int64_t kb = status_field_kb("VmRSS");
  note_reported(kb);
  return kb;
}

TkxResidentParts current_resident_parts() {
  std::ifstream in("/proc/self/smaps_rollup");
  TkxResidentParts parts;
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    std::int64_t kb = 0;
    try {
      kb = std::stoll(line.substr(colon + 1));
    } catch (...) {
      continue;
    }
    if (name == "Rss") parts.resident_kb = kb;
    if (name == "Private_Clean" || name == "Private_Dirty") parts.private_kb += kb;
    if (name == "Anonymous") parts.anonymous_kb = kb;
  }
  return parts;
}

}  // namespace kx
