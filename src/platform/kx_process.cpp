#include "platform/kx_process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/kx_environment.h"

namespace kx {

std::uint32_t current_session_id() {
  if (auto v = get_env("XDG_SESSION_ID"); v && !v->empty()) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(v->c_str(), &end, 10);
    if (end && *end == '\0') return static_cast<std::uint32_t>(n);
  }
  // Without a desktop session every process of the user shares session 0,
  // so that the host, the tray and the clients find the same named objects.
  return 0;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::uint64_t descriptor_soft_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace kx
