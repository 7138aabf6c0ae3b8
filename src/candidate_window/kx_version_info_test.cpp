/*
 * Checks the version reader against small ELF files written to a temporary folder, and against the
 * running test program itself. A helper builds stamp bytes whose length and signature can be
 * varied, another wraps them in a named section, and the tests compare the text read back.
 */
#include "candidate_window/kx_version_info.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "candidate_window/kx_build_version.h"
#include "common/kx_text.h"
#include "platform/testing/kx_test_elf.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

// A program file with one section of the given name and bytes.
std::vector<std::uint8_t> elf_with_section(const std::string& name, const std::vector<std::uint8_t>& data) {
  return testing::elf_file_with_sections({{name, SHT_PROGBITS, data, 0}});
}

// Bytes are written lowest first: version 1.4 makes word 2 0x00010004, stored as 04 00 01 00. The
// final resize cuts the stamp short or pads it with zeros.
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
  TkxTempFolder m_folder{"kx_version_info"};
  // Initialised from m_folder, so it must stay declared after it.
  const std::string m_dir = m_folder.path();
};

TEST_F(VersionInfo, ShowsMajorMinorAndBuildOfTheStamp) {
  EXPECT_EQ(file_version_text(m_folder.write("a", elf_with_section("kx_version", stamp(1, 4, 27, 3)))), u"1.4.27");
  EXPECT_EQ(file_version_text(m_folder.write("b", elf_with_section("kx_version", stamp(65535, 0, 9, 0)))),
            u"65535.0.9");
}

TEST_F(VersionInfo, EmptyWithoutAUsableStamp) {
  struct Case {
    const char* what;
    std::string path;
  };
  // The 51-byte stamp still holds its version words and the wrong signature has full length, so
  // each of these reaches a different check. "kx_versions" merely begins with the right name, so
  // the section name has to match whole.
  const std::vector<Case> cases = {
      {"empty path", ""},
      {"missing file", m_dir + "/none"},
      {"not a program", m_folder.write("text", {'h', 'e', 'l', 'l', 'o'})},
      {"no stamp section", m_folder.write("other", elf_with_section("kx_other", stamp(1, 2, 3, 4)))},
      {"a near name", m_folder.write("near", elf_with_section("kx_versions", stamp(1, 2, 3, 4)))},
      {"stamp of 51 bytes", m_folder.write("short", elf_with_section("kx_version", stamp(1, 2, 3, 4, 51)))},
      {"wrong signature", m_folder.write("sig", elf_with_section("kx_version", stamp(1, 2, 3, 4, 52, 0x12345678u)))},
  };
  for (const Case& c : cases) EXPECT_EQ(file_version_text(c.path), u"") << c.what;
}

// The size check is a lower bound: eight extra zero bytes change nothing.
TEST_F(VersionInfo, ALongerStampIsRead) {
  EXPECT_EQ(file_version_text(m_folder.write("long", elf_with_section("kx_version", stamp(2, 0, 1, 0, 60)))), u"2.0.1");
}

// One text comes from the stamp in the executable, the other from the compiled constant; both must
// agree.
TEST(ProgramVersion, TheRunningProgramCarriesTheBuildVersion) {
  const std::u16string expected = u16(KX_BUILD_VERSION_TEXT);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(program_version_text(), expected);
  EXPECT_EQ(build_version_text(), expected);
}

}  // namespace
}  // namespace kx
