#pragma once
#include <cstdint>

namespace kx {
// The logon-session id that named objects are suffixed with: the numeric
// value of $XDG_SESSION_ID when it is a number, else 0.
std::uint32_t current_session_id();
std::uint32_t current_process_id();
// The soft limit of open descriptors (RLIMIT_NOFILE); 1024 when unknown or
// unlimited beyond what fits.
std::uint64_t descriptor_soft_limit();
}  // namespace kx
