#pragma once
// A named section of a program or library file (64-bit little-endian ELF):
// where the build leaves records that are read from the file itself, as the
// version stamp. Paths are UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// The bytes of the first section named name; false when the file cannot be
// read, is not such a file, or has no section of that name.
bool read_file_section(const std::string& path, const std::string& name, std::vector<std::uint8_t>& bytes);

}  // namespace kx
