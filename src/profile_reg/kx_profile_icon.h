#pragma once
#include <string>

namespace kx {
// The first of the profile's icon files that exists in the folder of the
// given path ("virelune_ime.svg", then "virelune_ime.png"); empty when none
// does or the path has no folder.
std::string find_profile_icon_file(const std::string& program_path);
}  // namespace kx
