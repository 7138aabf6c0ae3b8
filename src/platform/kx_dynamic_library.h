#pragma once
// Shared libraries loaded at run time by file name (dlopen/dlsym).
#include <string>

namespace kx {

// Opaque handle of a loaded library; nullptr when none.
using TkxLibraryHandle = void*;

// Loads the library at path (UTF-8). A name without '/' goes through the
// system's library search. All symbols are bound at once, kept local to the
// library. nullptr on failure.
TkxLibraryHandle load_dynamic_library(const std::string& path);

// Address of an exported symbol; nullptr when the library does not export it
// or the handle is null.
void* find_library_symbol(TkxLibraryHandle library, const char* name);

// Full path of the loaded file (the program or a shared library) that holds
// the given code or data address; empty when none does.
std::string library_path_of_address(const void* address);

// Drops one reference to the library; a null handle is ignored.
void free_dynamic_library(TkxLibraryHandle library);

}  // namespace kx
