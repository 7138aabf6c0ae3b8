#pragma once
// Scheduling priority of the calling thread, for background threads that must
// never compete with the threads serving the user.

namespace kx {

// Lowers the calling thread below the normal priority; false when the system
// refused (the thread then keeps running at its priority).
bool lower_current_thread_priority();

}  // namespace kx
