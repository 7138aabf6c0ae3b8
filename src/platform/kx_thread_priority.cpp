#include "platform/kx_thread_priority.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

namespace kx {

namespace {

// Each nice step takes about a tenth off a thread's share of a core it
// shares: ten steps leave a normal thread nine tenths of it against one
// background thread, which is what "the user's threads first" comes to here.
// A thread of the idle class could starve outright while it holds something
// a key waits for; a nice thread still moves.
constexpr int k_background_nice_steps = 10;

}  // namespace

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
