#pragma once
// The version text of a program or library file: every program and library
// of this build carries a version stamp (a 52-byte fixed version record in
// its "kx_version" section, laid out like a fixed file-version block), made
// from the one version the build defines. The candidate window's brand and
// the tray program's titles show it.
#include <cstdint>
#include <string>

namespace kx {

inline constexpr char kx_version_section_name[] = "kx_version";
inline constexpr std::uint32_t kx_version_stamp_signature = 0xFEEF04BDu;
inline constexpr std::size_t kx_version_stamp_size = 52;

// major.minor.build from the file's stamp (the fourth part is not shown);
// empty when the path is empty, the file is missing, it has no stamp, or
// the stamp is shorter than 52 bytes. path is UTF-8.
std::u16string file_version_text(const std::string& path);
// file_version_text of the running program's own file.
std::u16string program_version_text();
// The build's version as this code was compiled ("major.minor.build").
std::u16string build_version_text();

}  // namespace kx
