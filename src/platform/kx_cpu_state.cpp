#include "platform/kx_cpu_state.h"

#include <cpuid.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <xmmintrin.h>

namespace kx {

namespace {
constexpr std::uint16_t kX87ExceptionMask = 0x3F;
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
  if (!fma || !osxsave || !avx) return false;
  unsigned lo = 0, hi = 0;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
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
  write_x87_control(static_cast<std::uint16_t>((now & ~kX87ExceptionMask) | (state.x87_control & kX87ExceptionMask)));
  _mm_setcsr(state.sse_csr);
}

bool cpu_has_avx2_fma() {
  static const bool has = probe_avx2_fma();
  return has;
}

int physical_core_count() {
  std::set<std::pair<long, long>> cores;
  const long count = sysconf(_SC_NPROCESSORS_CONF);
  for (long i = 0; i < count; ++i) {
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
    long package = -1, core = -1;
    std::ifstream(base + "physical_package_id") >> package;
    std::ifstream(base + "core_id") >> core;
    if (package < 0 || core < 0) continue;
    cores.emplace(package, core);
  }
  return static_cast<int>(cores.size());
}

int logical_processor_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace kx
