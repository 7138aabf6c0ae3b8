/*
 * Looks for the profile's icon beside the given program, preferring the SVG to the PNG, and checks
 * the disk again on each call, as nothing is cached.
 */
#include "profile_reg/kx_profile_icon.h"

#include "platform/kx_file_ops.h"
#include "platform/kx_known_folders.h"
#include "profile_reg/kx_runtime_process_policy.h"

namespace kx {

std::string find_profile_icon_file(const std::string& program_path) {
  const std::string folder = path_folder(program_path);
  if (folder.empty()) return {};
  for (const char* name : {"virelune_ime.svg", "virelune_ime.png"}) {
    const std::string path = join_path(folder, name);
    if (file_exists(path)) return path;
  }
  return {};
}

}  // namespace kx
