#pragma once
// Whether another holder has a named mutex, asked without taking it (a client
// uses this to tell that a host is starting).
#include <string>

namespace kx {

// True while a live process holds the mutex of kx_named_mutex.h under this
// name, or when its lock file cannot be opened for reading. False when nobody
// holds it, also after a holder died.
bool named_mutex_exists(const std::string& name);

}  // namespace kx
