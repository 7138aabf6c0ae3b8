#include "platform/kx_process_stats.h"

#include <sys/resource.h>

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

}  // namespace

std::int64_t peak_resident_set_kb() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > 0) return static_cast<std::int64_t>(usage.ru_maxrss);
  return status_field_kb("VmHWM");
}

std::int64_t current_resident_set_kb() { return status_field_kb("VmRSS"); }

}  // namespace kx
