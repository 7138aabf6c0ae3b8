/*
 * Thin wrappers over the dynamic loader that turn its failures into a null pointer or an empty
 * string.
 */
#include "platform/kx_dynamic_library.h"

#include <dlfcn.h>

namespace kx {

TkxLibraryHandle load_dynamic_library(const std::string& path) {
  if (path.empty()) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* find_library_symbol(TkxLibraryHandle library, const char* name) {
  // On Linux a null handle means RTLD_DEFAULT, so dlsym would search the whole program instead of
  // failing.
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

std::string library_path_of_address(const void* address) {
  Dl_info info{};
  // dladdr answers 0 on failure, unlike most system calls.
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

void free_dynamic_library(TkxLibraryHandle library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace kx
