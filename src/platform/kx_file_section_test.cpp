/*
 * Checks the section reader against small ELF files written to a temporary folder, and against the
 * running test program. The fixture owns that folder, and its tests vary the name asked for, the
 * path, the byte-order mark and the length. Refusals are judged by the return value.
 */
#include "platform/kx_file_section.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/kx_test_elf.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

// A file with sections "alpha" (bytes), "beta" (no bytes in the file) and
// the name table.
std::vector<std::uint8_t> two_section_file(const std::vector<std::uint8_t>& alpha) {
  return testing::elf_file_with_sections({{"alpha", SHT_PROGBITS, alpha, 0}, {"beta", SHT_NOBITS, {}, 4096}});
}

class FileSection : public ::testing::Test {
 protected:
  // Declared before m_dir, whose initialiser calls path() on it; members are built in declaration
  // order.
  TkxTempFolder m_folder{"kx_file_section"};
  const std::string m_dir = m_folder.path();
};

TEST_F(FileSection, ReadsTheNamedSection) {
  const std::string path = m_folder.write("a", two_section_file({1, 2, 3, 4, 5}));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_file_section(path, "alpha", bytes));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  // A mere prefix of a stored name must not match, and the failed call must clear the five bytes
  // left by the call before.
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
  EXPECT_FALSE(read_file_section(m_folder.write("text", {'#', '!', '/', 'b'}), "alpha", bytes));
  std::vector<std::uint8_t> big_endian = file;
  // Only the mark in the identification bytes changes, so the mark alone must cause the refusal.
  big_endian[EI_DATA] = ELFDATA2MSB;
  EXPECT_FALSE(read_file_section(m_folder.write("msb", big_endian), "alpha", bytes));
  std::vector<std::uint8_t> cut(file.begin(), file.end() - 16);  // the last section header cut off
  EXPECT_FALSE(read_file_section(m_folder.write("cut", cut), "alpha", bytes));
}

TEST(FileSectionOfThisProgram, FindsItsOwnNameTable) {
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(read_file_section("/proc/self/exe", ".shstrtab", bytes));
  // Built from a range because the name table separates its names with zero bytes, which would end
  // a C string early.
  const std::string names(bytes.begin(), bytes.end());
  EXPECT_NE(names.find(".text"), std::string::npos);
}

}  // namespace
}  // namespace kx
