#pragma once
#include <cstdint>

namespace kx {
// The logon-session id named objects are suffixed with: the numeric value of
// $XDG_SESSION_ID when it is a number, else the session id of getsid(0)...
// kept stable for a desktop session; 0 when nothing is known.
std::uint32_t current_session_id();
std::uint32_t current_process_id();
}  // namespace kx
