#pragma once
// Scheduling priority and name of the calling thread, for background threads
// that must never compete with the threads serving the user.

namespace kx {

// Lowers the calling thread below the normal priority; false when the system
// refused (the thread then keeps running at its priority).
bool lower_current_thread_priority();

// Names the calling thread as tools show it (top, perf, /proc/<pid>/task/*/comm);
// longer names are cut to 15 bytes. False when the system refused.
bool name_current_thread(const char* name);

}  // namespace kx
