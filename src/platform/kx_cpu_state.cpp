/*
 * Handles the calling thread's floating-point exception masks, detects AVX2 with FMA, and counts
 * processors. mask_float_exceptions returns the earlier state, which restore_float_state takes
 * back on the same thread. usable_processor_count starts from the affinity mask, finds the
 * process's control group with cpu_cgroup_path, and lowers the count by the quota that
 * cpu_quota_processors computes.
 */
#include "platform/kx_cpu_state.h"

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <xmmintrin.h>

namespace kx {

namespace {
constexpr std::uint16_t kX87ExceptionMask = 0x3F;
// The same six exceptions as in the x87 mask, seven bits higher: 0x3F << 7 = 0x1F80.
constexpr std::uint32_t kSseExceptionMask = 0x1F80;

std::uint16_t read_x87_control() {
  std::uint16_t cw = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  return cw;
}

void write_x87_control(std::uint16_t cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw)); }

bool probe_avx2_fma() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  const bool fma = (c & (1u << 12)) != 0;
  const bool osxsave = (c & (1u << 27)) != 0;
  const bool avx = (c & (1u << 28)) != 0;
  // osxsave must be confirmed before xgetbv, which is an illegal instruction without it.
  if (!fma || !osxsave || !avx) return false;
  unsigned lo = 0, hi = 0;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  // Both bits must be set: they say that the system saves the SSE and AVX registers, without which
  // AVX code cannot run even on a capable processor.
  if ((lo & 0x6) != 0x6) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & (1u << 5)) != 0;
}
}  // namespace

TkxFloatState read_float_state() { return TkxFloatState{read_x87_control(), _mm_getcsr()}; }

TkxFloatState mask_float_exceptions() {
  const TkxFloatState old = read_float_state();
  write_x87_control(static_cast<std::uint16_t>(old.x87_control | kX87ExceptionMask));
  _mm_setcsr(old.sse_csr | kSseExceptionMask);
  return old;
}

void restore_float_state(const TkxFloatState& state) {
  const std::uint16_t now = read_x87_control();
  // Only the mask bits come back; precision and rounding keep their present values. With 0x027F
  // now and 0x0372 saved, the result is 0x0272. The SSE register below is restored whole, with its
  // rounding mode and status flags.
  write_x87_control(static_cast<std::uint16_t>((now & ~kX87ExceptionMask) | (state.x87_control & kX87ExceptionMask)));
  _mm_setcsr(state.sse_csr);
}

bool cpu_has_avx2_fma() {
  static const bool has = probe_avx2_fma();
  return has;
}

int physical_core_count() {
  // Hardware threads of one core share a pair and count once. The package is part of the key
  // because core numbers can repeat between packages.
  std::set<std::pair<long, long>> cores;
  const long count = sysconf(_SC_NPROCESSORS_CONF);
  for (long i = 0; i < count; ++i) {
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
    long package = -1, core = -1;
    std::ifstream(base + "physical_package_id") >> package;
    std::ifstream(base + "core_id") >> core;
    // An unreadable file leaves -1, so that processor is skipped; the result is 0 when no topology
    // can be read.
    if (package < 0 || core < 0) continue;
    cores.emplace(package, core);
  }
  return static_cast<int>(cores.size());
}

int logical_processor_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

namespace {

std::string read_small_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int cpu_quota_processors(long long quota_us, long long period_us) {
  if (quota_us <= 0 || period_us <= 0) return 0;
  // Rounds up, so a part of a processor counts as one: 150000 of 100000 gives 2, and 50000 of
  // 100000 gives 1. 0 is kept for "no limit".
  return static_cast<int>(std::max<long long>(1, (quota_us + period_us - 1) / period_us));
}

int cpu_quota_processors(const std::string& cpu_max_text) {
  std::istringstream in(cpu_max_text);
  std::string quota;
  long long period = 0;
  // "max 100000" means no limit and gives 0, while "200000 100000" gives 2.
  if (!(in >> quota >> period) || quota == "max") return 0;
  try {
    std::size_t used = 0;
    const long long value = std::stoll(quota, &used);
    // Trailing characters after the digits, as in "12x", make the text count as no limit.
    return used == quota.size() ? cpu_quota_processors(value, period) : 0;
  } catch (...) {
    return 0;
  }
}

// A version 1 line that names cpu wins over the version 2 line wherever it stands, because that is
// where the cpu controller is attached. "4:cpu,cpuacct:/a" gives "/a" and version 1; "0::/b" alone
// gives "/b" and version 2. With neither, the path is empty and version is 0.
std::string cpu_cgroup_path(const std::string& proc_cgroup_text, int& version) {
  version = 0;
  std::string v2_path;
  bool has_v2 = false;
  std::istringstream lines(proc_cgroup_text);
  for (std::string line; std::getline(lines, line);) {
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    // Only the first two colons separate fields, so a path may contain more of them.
    const std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      has_v2 = true;
      v2_path = path;
      continue;
    }
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
      // Whole names are compared, so "cpuset" or "cpuacct" alone does not match.
      if (name == "cpu") {
        version = 1;
        return path;
      }
    }
  }
  if (has_v2) version = 2;
  return v2_path;
}

int usable_processor_count() {
  int usable = 0;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) usable = CPU_COUNT(&mask);
  if (usable <= 0) usable = logical_processor_count();

  int version = 0;
  const std::string path = cpu_cgroup_path(read_small_file("/proc/self/cgroup"), version);
  int quota = 0;
  if (version == 2) {
    // Every level of the hierarchy may set its own quota; the smallest holds.
    for (std::string at = path;;) {
      const int here = cpu_quota_processors(read_small_file("/sys/fs/cgroup" + at + "/cpu.max"));
      if (here > 0 && (quota == 0 || here < quota)) quota = here;
      if (at.empty() || at == "/") break;
      const std::size_t slash = at.rfind('/');
      // Steps up one level: "/a/b", then "/a", then "/", which is still read before the loop ends.
      at = slash == 0 || slash == std::string::npos ? std::string("/") : at.substr(0, slash);
    }
  } else if (version == 1) {
    for (const std::string& root : {std::string("/sys/fs/cgroup/cpu"), std::string("/sys/fs/cgroup/cpu,cpuacct")}) {
      const std::string quota_text = read_small_file(root + path + "/cpu.cfs_quota_us");
      const std::string period_text = read_small_file(root + path + "/cpu.cfs_period_us");
      // Both files are needed for a quota, so the other mount name is tried when either is missing
      // or empty.
      if (quota_text.empty() || period_text.empty()) continue;
      try {
        quota = cpu_quota_processors(std::stoll(quota_text), std::stoll(period_text));
      } catch (...) {
        quota = 0;
      }
      break;
    }
  }
  // The quota can only lower the count: 8 allowed processors with a quota of 2 give 2, and a quota
  // of 16 leaves 8.
  if (quota > 0) usable = std::min(usable, quota);
  return std::max(1, usable);
}

}  // namespace kx
