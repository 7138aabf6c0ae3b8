#pragma once
#include <string>

namespace kx {
// A random GUID in registry form: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string new_guid_string();
}  // namespace kx
