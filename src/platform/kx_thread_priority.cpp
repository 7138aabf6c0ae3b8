#include "platform/kx_thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kx {

bool lower_current_thread_priority() {
  // On Linux a nice value set for a thread id applies to that thread alone.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  const int current = ::getpriority(PRIO_PROCESS, tid);
  const int target = current < 19 ? current + 1 : 19;
  return ::setpriority(PRIO_PROCESS, tid, target) == 0;
}

}  // namespace kx
