#pragma once
// Processor facilities: the floating-point control state and the vector
// instruction sets the processor and the system both enable.
#include <cstdint>
#include <string>

namespace kx {

// The x87 control word and the SSE control and status register.
struct TkxFloatState {
  std::uint16_t x87_control = 0;
  std::uint32_t sse_csr = 0;
};

TkxFloatState read_float_state();
// Masks every floating-point exception in both units; answers the state
// before the change.
TkxFloatState mask_float_exceptions();
// Puts back the x87 exception mask and the whole SSE register.
void restore_float_state(const TkxFloatState& state);

// Masks the exceptions for the life of the object.
class TkxFloatGuard {
 public:
  TkxFloatGuard() : m_saved(mask_float_exceptions()) {}
  ~TkxFloatGuard() { restore_float_state(m_saved); }
  TkxFloatGuard(const TkxFloatGuard&) = delete;
  TkxFloatGuard& operator=(const TkxFloatGuard&) = delete;

 private:
  TkxFloatState m_saved;
};

// True when the processor offers AVX2 and FMA (CPUID leaves 1 and 7) and the
// system saves the SSE and AVX registers (XGETBV 0); tested once.
bool cpu_has_avx2_fma();

// Number of physical processor cores (distinct package and core ids of the
// online processors); 0 when the system does not report them.
int physical_core_count();
// Number of logical processors the process may use; at least 1.
int logical_processor_count();

// The processors the process may run on at once: those of its affinity mask
// (sched_getaffinity), fewer when its cgroup's CPU quota (cpu.max, or
// cpu.cfs_quota_us over cpu.cfs_period_us) allows less; at least 1.
int usable_processor_count();
// The whole processors a cgroup quota allows (rounded up), 0 for none: the
// text of a cgroup v2 cpu.max ("max 100000", "150000 100000").
int cpu_quota_processors(const std::string& cpu_max_text);
// The same from cgroup v1's quota and period (quota -1 for none).
int cpu_quota_processors(long long quota_us, long long period_us);
// The quota's cgroup folder of a process: the path of the line of
// /proc/<pid>/cgroup whose controllers list "cpu" (v1) or the "0::" line
// (v2); version gets 1 or 2, 0 when none is found.
std::string cpu_cgroup_path(const std::string& proc_cgroup_text, int& version);

}  // namespace kx
