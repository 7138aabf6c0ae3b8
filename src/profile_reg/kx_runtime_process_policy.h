#pragma once
// How the console names and compares the runtime's files and processes.
#include <string>
#include <string_view>

namespace kx {

// The file name of the text service's front end: the input-method addon
// library that the build produces and that registration names.
inline constexpr std::string_view kx_front_end_library_name = "libvirelune_ime_fcitx5.so";
// The addon's name (the base name of its addon description) and the input
// method's (the base name of its input-method description).
inline constexpr std::string_view kx_front_end_addon_name = "virelune_ime_fcitx5";
inline constexpr std::string_view kx_front_end_input_method_name = "virelune_ime";

// The runtime's programs (their image names) and the input framework's daemon.
inline constexpr std::string_view kx_host_process_name = "virelune_ime_host";
inline constexpr std::string_view kx_tray_process_name = "virelune_ime_tray_host";
inline constexpr std::string_view kx_framework_process_name = "fcitx5";

// Blanks at both ends removed, then double quotes at both ends; what is left
// made absolute (with "." and ".." folded). Empty stays empty. Case is kept:
// the file system tells names apart by case.
std::string normalize_runtime_path(std::string_view path);
// Both normalised paths are non-empty and equal.
bool same_runtime_path(std::string_view a, std::string_view b);

// The image name equals the wanted name, or does so once its extension is
// removed, or equals the wanted name followed by ".exe"; ASCII case ignored.
bool process_name_matches(std::string_view image_name, std::string_view wanted);

// The last path segment; the whole text when it has no separator.
std::string path_file_name(std::string_view path);
// Everything before the last separator; empty when there is none.
std::string path_folder(std::string_view path);

}  // namespace kx
