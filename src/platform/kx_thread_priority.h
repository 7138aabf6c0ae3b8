#pragma once
// Scheduling priority and name of the calling thread, for background threads
// that must never compete with the threads serving the user.

namespace kx {

// Lowers the calling thread below the normal priority; false when the system
// refused (the thread then keeps running at its priority).
bool lower_current_thread_priority();

// Asks the scheduler to run the calling thread, which serves the user, as
// soon as it wakes instead of after the time slice of a busy thread on its
// core (the page model's or the character model's, a few milliseconds each):
// its time slice becomes short. Its share of a shared core stays what its
// priority gives it, and threads it starts later keep the normal slice.
// False when the system refused or has no such request (the thread then
// keeps the normal slice).
bool shorten_current_thread_slice();

// The time slice shorten_current_thread_slice asks for, in nanoseconds.
inline constexpr unsigned long long k_short_thread_slice_ns = 300000;

// Names the calling thread as tools show it (top, perf, /proc/<pid>/task/*/comm);
// longer names are cut to 15 bytes. False when the system refused.
bool name_current_thread(const char* name);

}  // namespace kx
