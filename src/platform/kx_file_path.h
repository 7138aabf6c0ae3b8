#pragma once
// Absolute form of a file path, as the shared-table registries key their
// entries. Paths are UTF-8 at this layer.
#include <string>

namespace kx {

// The path made absolute against the current folder, with "." and ".."
// segments and doubled separators folded away. Symbolic links are not
// resolved and the file need not exist. An empty path gives an empty result.
std::string expand_file_name(const std::string& path);

}  // namespace kx
