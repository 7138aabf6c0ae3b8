#include "platform/kx_thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace kx {

namespace {

// Each nice step takes about a tenth off a thread's share of a core it
// shares: ten steps leave a normal thread nine tenths of it against one
// background thread, which is what "the user's threads first" comes to here.
// A thread of the idle class could starve outright while it holds something
// a key waits for; a nice thread still moves.
constexpr int k_background_nice_steps = 10;

// The kernel's argument of sched_setattr (uapi linux/sched/types.h; the C
// library of this system has no declaration of it).
struct TkxSchedAttr {
  std::uint32_t size;
  std::uint32_t sched_policy;
  std::uint64_t sched_flags;
  std::int32_t sched_nice;
  std::uint32_t sched_priority;
  std::uint64_t sched_runtime;
  std::uint64_t sched_deadline;
  std::uint64_t sched_period;
  std::uint32_t sched_util_min;
  std::uint32_t sched_util_max;
};

// Threads the caller starts get the normal slice, not the caller's.
constexpr std::uint64_t k_sched_flag_reset_on_fork = 0x01;

}  // namespace

bool shorten_current_thread_slice() {
#ifdef SYS_sched_setattr
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, tid);
  if (nice == -1 && errno != 0) return false;
  // For the normal class the kernel takes the runtime as the thread's slice
  // (from Linux 6.12; older kernels accept and ignore it). The nice value
  // goes along unchanged.
  TkxSchedAttr attr{};
  attr.size = sizeof attr;
  attr.sched_policy = SCHED_OTHER;
  attr.sched_flags = k_sched_flag_reset_on_fork;
  attr.sched_nice = nice;
  attr.sched_runtime = k_short_thread_slice_ns;
  return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
  return false;
#endif
}

bool lower_current_thread_priority() {
  // On Linux a nice value set for a thread id applies to that thread alone.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int current = ::getpriority(PRIO_PROCESS, tid);
  const int target = current < 19 - k_background_nice_steps ? current + k_background_nice_steps : 19;
  return ::setpriority(PRIO_PROCESS, tid, target) == 0;
}

bool name_current_thread(const char* name) {
  char cut[16] = {};
  for (std::size_t i = 0; i + 1 < sizeof cut && name[i] != '\0'; ++i) cut[i] = name[i];
  return ::pthread_setname_np(::pthread_self(), cut) == 0;
}

}  // namespace kx
