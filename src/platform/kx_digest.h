#pragma once
// Digests: SHA-256 in lower-case hex, and Bob Jenkins' lookup3 hashlittle.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {
std::string sha256_hex(std::string_view bytes);
std::uint32_t lookup3_hash(const void* data, std::size_t length, std::uint32_t initval);
}  // namespace kx
