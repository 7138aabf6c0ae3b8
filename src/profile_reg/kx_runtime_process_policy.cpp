/*
 * Compares and splits runtime paths and process names purely as text, without looking at running
 * processes. Paths are normalised on both sides before they are compared and keep their case,
 * while process names match regardless of ASCII case.
 */
#include "profile_reg/kx_runtime_process_policy.h"

#include "common/kx_text.h"
#include "platform/kx_file_path.h"

namespace kx {

namespace {

// Every byte up to 0x20 counts as a blank, control characters included. The cast keeps UTF-8 bytes
// from 0x80 up from turning negative and being stripped too.
std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string normalize_runtime_path(std::string_view path) {
  std::string_view s = strip_blanks(path);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  if (s.empty()) return {};
  std::string full = expand_file_name(std::string(s));
  // If no absolute form comes back, the stripped text is used, so a non-empty path does not become
  // empty.
  if (full.empty()) full = std::string(s);
  return full;
}

bool same_runtime_path(std::string_view a, std::string_view b) {
  const std::string na = normalize_runtime_path(a);
  const std::string nb = normalize_runtime_path(b);
  // Two empty paths are not the same file, so an unknown path matches nothing.
  return !na.empty() && na == nb;
}

bool process_name_matches(std::string_view image_name, std::string_view wanted) {
  if (same_text_ascii_ci8(image_name, wanted)) return true;
  // Only the last extension is dropped: "fcitx5.bin" matches "fcitx5", "fcitx5.bin.old" does not.
  const auto dot = image_name.rfind('.');
  if (dot != std::string_view::npos && same_text_ascii_ci8(image_name.substr(0, dot), wanted)) return true;
  return same_text_ascii_ci8(image_name, std::string(wanted) + ".exe");
}

std::string path_file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string path_folder(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // For "/name" the text before the slash is empty, so the root is returned instead.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace kx
