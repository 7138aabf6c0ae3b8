/*
 * Finds the file paths of code loaded in this process: by walking the loader's object list for a
 * file name, by asking the loader which object covers an address, or by reading the /proc/self/exe
 * link. The address lookup falls back on that link when the loader reports no absolute path.
 */
#include "platform/kx_module_location.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <unistd.h>

namespace kx {

namespace {

bool same_ci(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string file_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct TkxModuleSearch {
  std::string wanted;
  std::string found;
};

int visit_module(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<TkxModuleSearch*>(data);
  // The loader lists the main program with an empty name, so searching for the executable's own
  // file name finds nothing.
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
  const std::string path = info->dlpi_name;
  if (same_ci(file_name_of(path), search->wanted)) {
    search->found = path;
    // A non-zero return ends dl_iterate_phdr, so the first match in list order wins.
    return 1;
  }
  return 0;
}

}  // namespace

std::string loaded_module_path(const std::string& file_name) {
  if (file_name.empty()) return {};
  TkxModuleSearch search{file_name, {}};
  dl_iterate_phdr(visit_module, &search);
  return search.found;
}

std::string executable_path() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string module_path_of_address(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path = info.dli_fname;
  // The program itself is reported by the name it was started with, which
  // need not be a path.
  if (path.empty() || path.front() != '/') return executable_path();
  return path;
}

}  // namespace kx
