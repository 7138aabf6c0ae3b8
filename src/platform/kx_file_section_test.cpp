#include "platform/kx_file_section.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace kx {
namespace {

// A 64-bit little-endian file with sections "alpha" (bytes), "beta" (no
// bytes in the file) and the name table.
std::vector<std::uint8_t> two_section_file(const std::vector<std::uint8_t>& alpha) {
  const std::string names("\0alpha\0beta\0.shstrtab\0", 23);
  const std::size_t alpha_at = sizeof(Elf64_Ehdr), names_at = alpha_at + alpha.size();
  const std::size_t headers_at = (names_at + names.size() + 7) / 8 * 8;
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_shoff = headers_at;
  h.e_shentsize = sizeof(Elf64_Shdr);
  h.e_shnum = 4;
  h.e_shstrndx = 3;
  Elf64_Shdr s[4]{};
  s[1] = {1, SHT_PROGBITS, 0, 0, alpha_at, alpha.size(), 0, 0, 1, 0};
  s[2] = {7, SHT_NOBITS, 0, 0, names_at, 4096, 0, 0, 1, 0};
  s[3] = {12, SHT_STRTAB, 0, 0, names_at, names.size(), 0, 0, 1, 0};
  std::vector<std::uint8_t> out(headers_at + sizeof s, 0);
  std::memcpy(out.data(), &h, sizeof h);
  if (!alpha.empty()) std::memcpy(out.data() + alpha_at, alpha.data(), alpha.size());
  std::memcpy(out.data() + names_at, names.data(), names.size());
  std::memcpy(out.data() + headers_at, s, sizeof s);
  return out;
}

class FileSection : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kx_file_section_XXXXXX";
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

TEST_F(FileSection, ReadsTheNamedSection) {
  const std::string path = write("a", two_section_file({1, 2, 3, 4, 5}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_file_section(path, "alpha", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(read_file_section(path, "alph", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(read_file_section(path, "gamma", bytes));
  EXPECT_FALSE(read_file_section(path, "beta", bytes));  // nothing of it is in the file
}

TEST_F(FileSection, RefusesWhatIsNoSuchFile) {
  std::vector<std::uint8_t> file = two_section_file({9});
  std::vector<std::uint8_t> bytes;
  EXPECT_FALSE(read_file_section("", "alpha", bytes));
  EXPECT_FALSE(read_file_section(m_dir + "/missing", "alpha", bytes));
  EXPECT_FALSE(read_file_section(write("text", {'#', '!', '/', 'b'}), "alpha", bytes));
  std::vector<std::uint8_t> big_endian = file;
  big_endian[EI_DATA] = ELFDATA2MSB;
  EXPECT_FALSE(read_file_section(write("msb", big_endian), "alpha", bytes));
  std::vector<std::uint8_t> cut(file.begin(), file.end() - 16);  // the last section header cut off
  EXPECT_FALSE(read_file_section(write("cut", cut), "alpha", bytes));
}

TEST(FileSectionOfThisProgram, FindsItsOwnNameTable) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_file_section("/proc/self/exe", ".shstrtab", bytes));
  const std::string names(bytes.begin(), bytes.end());
  EXPECT_NE(names.find(".text"), std::string::npos);
}

}  // namespace
}  // namespace kx
