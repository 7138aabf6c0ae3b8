#pragma once
// System-wide program folders: where an installed program lives in a folder
// the user cannot write, so per-user files must go elsewhere. Paths are UTF-8.
#include <string>
#include <vector>

namespace kx {

// The system's program installation roots, without trailing separators.
std::vector<std::string> system_program_dirs();

}  // namespace kx
