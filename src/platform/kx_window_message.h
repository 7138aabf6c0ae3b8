#pragma once
// Registered message ids: every process that registers a name gets the same
// id, in the range 0xC000..0xFFFF, without a registry to ask.
#include <cstdint>
#include <string_view>

namespace kx {

std::uint32_t register_window_message(std::string_view name);

}  // namespace kx
