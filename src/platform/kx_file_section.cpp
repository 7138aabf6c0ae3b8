/*
 * Copies the bytes of one named section out of a 64-bit little-endian ELF file. It reads the file
 * header, then the section header table, then the table of section names, and each step relies on
 * offsets and sizes checked in the one before. The output is emptied first and stays empty on
 * failure.
 */
#include "platform/kx_file_section.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <string_view>

namespace kx {

namespace {

// Sections above this size are not records of ours.
constexpr std::uint64_t kMaxSectionBytes = 1u << 20;
constexpr std::uint64_t kMaxNameTableBytes = 1u << 20;

bool read_at(std::ifstream& in, std::uint64_t offset, void* out, std::size_t size) {
  // An earlier short read leaves the stream in a failed state, in which seekg would do nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in) return false;
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return in.gcount() == static_cast<std::streamsize>(size);
}

}  // namespace

bool read_file_section(const std::string& path, const std::string& name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (path.empty() || name.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  Elf64_Ehdr header{};
  if (!read_at(in, 0, &header, sizeof header)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB)
    return false;
  // The headers are read straight into an array of Elf64_Shdr, so the entry size must match, and
  // the name table's index must lie inside that array.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
    return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!read_at(in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size == 0 || names.sh_size > kMaxNameTableBytes) return false;
  std::string table(names.sh_size, '\0');
  if (!read_at(in, names.sh_offset, table.data(), table.size())) return false;
  for (const Elf64_Shdr& s : sections) {
    if (s.sh_name >= table.size()) continue;
    const char* entry = table.data() + s.sh_name;
    // strnlen stops at the end of the table when a name has no terminator. Whole names are
    // compared, so ".text" does not match ".text.hot".
    if (std::string_view(entry, strnlen(entry, table.size() - s.sh_name)) != name) continue;
    // The first section of that name decides the result. A SHT_NOBITS section has a size but no
    // bytes in the file.
    if (s.sh_type == SHT_NOBITS || s.sh_size > kMaxSectionBytes) return false;
    bytes.resize(s.sh_size);
    // An empty section succeeds with no bytes, so callers must look at the result to tell it from
    // a missing one.
    if (s.sh_size > 0 && !read_at(in, s.sh_offset, bytes.data(), bytes.size())) {
      bytes.clear();
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace kx
