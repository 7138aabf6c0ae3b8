#pragma once
// Where loaded code lives: the path of a shared object loaded in this process
// or of the one that holds a given address. Paths are UTF-8.
#include <string>

namespace kx {

// The path of a loaded shared object whose file name equals file_name,
// ignoring ASCII case; empty when none is loaded.
std::string loaded_module_path(const std::string& file_name);

// The path of the loaded object holding the address: a shared object's path,
// or the executable's for code of the program itself; empty when unknown.
std::string module_path_of_address(const void* address);

// The running executable's path; empty when it cannot be read.
std::string executable_path();

}  // namespace kx
