#include "platform/kx_file_path.h"

#include <filesystem>
#include <system_error>

namespace kx {

std::string expand_file_name(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) p = std::filesystem::path(path);
  std::string out = p.lexically_normal().string();
  // lexically_normal keeps a trailing separator for "dir/."; drop it so that
  // two spellings of one folder compare equal.
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace kx
