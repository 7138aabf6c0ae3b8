#include "candidate_window/kx_version_info.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "candidate_window/kx_build_version.h"
#include "common/kx_text.h"

namespace kx {
namespace {

// A minimal 64-bit ELF file: the header, one section of the given name and
// bytes, and the section-name table.
std::vector<std::uint8_t> elf_with_section(const std::string& name, const std::vector<std::uint8_t>& data) {
  const std::string names = std::string("\0", 1) + name + std::string("\0.shstrtab\0", 11);
  const std::size_t data_offset = sizeof(Elf64_Ehdr);
  const std::size_t names_offset = data_offset + data.size();
  const std::size_t headers_offset = (names_offset + names.size() + 7) / 8 * 8;
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_EXEC;
  h.e_machine = EM_X86_64;
  h.e_version = EV_CURRENT;
  h.e_ehsize = sizeof(Elf64_Ehdr);
  h.e_shoff = headers_offset;
  h.e_shentsize = sizeof(Elf64_Shdr);
  h.e_shnum = 3;
  h.e_shstrndx = 2;
  Elf64_Shdr sections[3]{};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_PROGBITS;
  sections[1].sh_offset = data_offset;
  sections[1].sh_size = data.size();
  sections[2].sh_name = static_cast<Elf64_Word>(2 + name.size());
  sections[2].sh_type = SHT_STRTAB;
  sections[2].sh_offset = names_offset;
  sections[2].sh_size = names.size();
  std::vector<std::uint8_t> out(headers_offset + sizeof sections, 0);
  std::memcpy(out.data(), &h, sizeof h);
  if (!data.empty()) std::memcpy(out.data() + data_offset, data.data(), data.size());
  std::memcpy(out.data() + names_offset, names.data(), names.size());
  std::memcpy(out.data() + headers_offset, sections, sizeof sections);
  return out;
}

std::vector<std::uint8_t> stamp(std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t fourth,
                                std::size_t size = kx_version_stamp_size,
                                std::uint32_t signature = kx_version_stamp_signature) {
  std::vector<std::uint32_t> words(13, 0);
  words[0] = signature;
  words[1] = 0x00010000u;
  words[2] = (std::uint32_t(major) << 16) | minor;
  words[3] = (std::uint32_t(build) << 16) | fourth;
  std::vector<std::uint8_t> bytes(52);
  for (std::size_t i = 0; i < 52; ++i) bytes[i] = std::uint8_t(words[i / 4] >> (8 * (i % 4)));
  bytes.resize(size);
  return bytes;
}

class VersionInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx_version_info_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string m_dir;
};

TEST_F(VersionInfo, ShowsMajorMinorAndBuildOfTheStamp) {
  EXPECT_EQ(file_version_text(write("a", elf_with_section("kx_version", stamp(1, 4, 27, 3)))), u"1.4.27");
  EXPECT_EQ(file_version_text(write("b", elf_with_section("kx_version", stamp(65535, 0, 9, 0)))), u"65535.0.9");
}

TEST_F(VersionInfo, EmptyWithoutAUsableStamp) {
  struct Case {
    const char* what;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"empty path", ""},
      {"missing file", m_dir + "/none"},
      {"not a program", write("text", {'h', 'e', 'l', 'l', 'o'})},
      {"no stamp section", write("other", elf_with_section("kx_other", stamp(1, 2, 3, 4)))},
      {"a near name", write("near", elf_with_section("kx_versions", stamp(1, 2, 3, 4)))},
      {"stamp of 51 bytes", write("short", elf_with_section("kx_version", stamp(1, 2, 3, 4, 51)))},
      {"wrong signature", write("sig", elf_with_section("kx_version", stamp(1, 2, 3, 4, 52, 0x12345678u)))},
  };
  for (const Case& c : cases) EXPECT_EQ(file_version_text(c.path), u"") << c.what;
}

TEST_F(VersionInfo, ALongerStampIsRead) {
  EXPECT_EQ(file_version_text(write("long", elf_with_section("kx_version", stamp(2, 0, 1, 0, 60)))), u"2.0.1");
}

TEST(ProgramVersion, TheRunningProgramCarriesTheBuildVersion) {
  const std::u16string expected = u16(KX_BUILD_VERSION_TEXT);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(program_version_text(), expected);
  EXPECT_EQ(build_version_text(), expected);
}

}  // namespace
}  // namespace kx
