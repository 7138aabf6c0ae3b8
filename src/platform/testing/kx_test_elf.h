#pragma once
// Test support: small 64-bit program files written byte by byte, for the
// readers of a program's sections.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kx::testing {

struct TkxTestElfSection {
  std::string name;
  std::uint32_t type = SHT_PROGBITS;
  std::vector<std::uint8_t> bytes;
  std::uint64_t claimed_size = 0;  // of a SHT_NOBITS section, which has no bytes in the file
};

// A little-endian x86-64 program file: the header, the sections' bytes in
// turn, the section-name table (the last section) and the section headers.
inline std::vector<std::uint8_t> elf_file_with_sections(const std::vector<TkxTestElfSection>& sections) {
  std::string names(1, '\0');
  std::vector<Elf64_Shdr> headers(sections.size() + 2);  // the null section first, the name table last
  std::size_t at = sizeof(Elf64_Ehdr);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    Elf64_Shdr& header = headers[i + 1];
    header.sh_name = static_cast<Elf64_Word>(names.size());
    header.sh_type = sections[i].type;
    header.sh_offset = at;
    header.sh_addralign = 1;
    names += sections[i].name + '\0';
    if (sections[i].type == SHT_NOBITS) {
      header.sh_size = sections[i].claimed_size;
    } else {
      header.sh_size = sections[i].bytes.size();
      at += sections[i].bytes.size();
    }
  }
  Elf64_Shdr& table = headers.back();
  table.sh_name = static_cast<Elf64_Word>(names.size());
  table.sh_type = SHT_STRTAB;
  table.sh_offset = at;
  table.sh_addralign = 1;
  names += std::string(".shstrtab") + '\0';
  table.sh_size = names.size();
  const std::size_t headers_at = (at + names.size() + 7) / 8 * 8;

  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_EXEC;
  h.e_machine = EM_X86_64;
  h.e_version = EV_CURRENT;
  h.e_ehsize = sizeof(Elf64_Ehdr);
  h.e_shoff = headers_at;
  h.e_shentsize = sizeof(Elf64_Shdr);
  h.e_shnum = static_cast<Elf64_Half>(headers.size());
  h.e_shstrndx = static_cast<Elf64_Half>(headers.size() - 1);

  std::vector<std::uint8_t> out(headers_at + headers.size() * sizeof(Elf64_Shdr), 0);
  std::memcpy(out.data(), &h, sizeof h);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::vector<std::uint8_t>& bytes = sections[i].bytes;
    if (sections[i].type != SHT_NOBITS && !bytes.empty()) {
      std::memcpy(out.data() + headers[i + 1].sh_offset, bytes.data(), bytes.size());
    }
  }
  std::memcpy(out.data() + table.sh_offset, names.data(), names.size());
  std::memcpy(out.data() + headers_at, headers.data(), headers.size() * sizeof(Elf64_Shdr));
  return out;
}

}  // namespace kx::testing
