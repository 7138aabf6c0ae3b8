/*
 * Hashes the name with a fixed seed into 0x4000 ids from 0xC000 up.
 */
#include "platform/kx_window_message.h"

#include "platform/kx_digest.h"

namespace kx {

std::uint32_t register_window_message(std::string_view name) {
  return 0xC000u + lookup3_hash(name.data(), name.size(), 0) % 0x4000u;
}

}  // namespace kx
