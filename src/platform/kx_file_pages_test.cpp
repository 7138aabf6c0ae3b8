/*
 * Checks on real mappings which pages are released, comparing the returned KiB with what
 * /proc/self/smaps reports before and after. Each case maps a temporary file whose pages hold
 * known numbers, reads one byte per page to make them resident, and in some cases writes one page.
 * After the release the tests read every byte again, so a lost private write would show up as the
 * file's old value.
 */
#include "platform/kx_file_pages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

constexpr std::size_t kFilePage = 4096;
constexpr std::size_t kFilePages = 64;
constexpr std::size_t kFileSize = kFilePage * kFilePages;

// A file of kFileSize bytes, each page filled with its own number.
struct TkxPagesFile {
  TkxTempFolder temp{"kx_file_pages_test"};
  // Initialised from temp, so temp must stay declared before it.
  const std::string& folder = temp.path();
  std::string path;
  TkxPagesFile() {
    std::vector<std::uint8_t> bytes(kFileSize);
    // Byte 0 to 4095 get 1, the next page gets 2, and the last page gets 64, so a value tells
    // which page it came from and still fits a byte.
    for (std::size_t i = 0; i < kFileSize; ++i) bytes[i] = static_cast<std::uint8_t>(i / kFilePage + 1);
    path = temp.write("pages.bin", bytes);
  }
};

// The resident KiB of the mapping that starts at `start`; -1 when none does.
std::int64_t resident_kb_of_mapping(const void* start) {
  char prefix[32];
  // The dash closes the start address, so a longer address that begins with the same digits does
  // not match.
  std::snprintf(prefix, sizeof prefix, "%lx-", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(start)));
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool in_mapping = false;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) in_mapping = true;
    // The first Rss line after the matching header is the one of that mapping, since its fields
    // come before the next header.
    if (in_mapping && line.rfind("Rss:", 0) == 0) return std::strtoll(line.c_str() + 4, nullptr, 10);
  }
  return -1;
}

TEST(FilePages, OnlyMappingsHoldingNothingButTheFilesPagesAreReleased) {
  enum Shape { read_only, written_then_read_only, writable_written };
  struct Case {
    const char* name;
    Shape shape;
    bool through_link;  // asked by another path to the same file
    bool released;
  };
  const Case cases[] = {
      {"read-only, only read", read_only, false, true},
      {"read-only, asked through a link", read_only, true, true},
      // A library's relocated data: written once, then made read-only.
      {"written, then made read-only", written_then_read_only, false, false},
      {"writable and written", writable_written, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxPagesFile file;
    const int fd = ::open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const int prot = c.shape == read_only ? PROT_READ : PROT_READ | PROT_WRITE;
    // The mapping outlives the descriptor, which can be closed at once. MAP_PRIVATE allows
    // PROT_WRITE although the file was opened read-only, because writes go to the process's own
    // copy.
    auto* bytes = static_cast<unsigned char*>(::mmap(nullptr, kFileSize, prot, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(bytes, MAP_FAILED);
    unsigned sum = 0;
    // Touching one byte of each page brings it in; the sum of 1 to 64 is 2080 and shows that the
    // right pages were read.
    for (std::size_t i = 0; i < kFileSize; i += kFilePage) sum += bytes[i];
    EXPECT_EQ(sum, kFilePages * (kFilePages + 1) / 2);
    if (c.shape != read_only) {
      // The first write copies page 5, which from then on counts as anonymous in smaps.
      bytes[5 * kFilePage] = 0xEE;  // a page of the process's own
      if (c.shape == written_then_read_only) {
        // The mapping now looks read-only, so only its anonymous count still tells it from one
        // that may be released.
        ASSERT_EQ(::mprotect(bytes, kFileSize, PROT_READ), 0);
      }
    }
    const std::int64_t resident_before = resident_kb_of_mapping(bytes);
    // The file has 256 KiB; at least 128 must be resident, or a drop to 0 would prove little.
    ASSERT_GE(resident_before, static_cast<std::int64_t>(kFileSize / 1024 / 2));

    std::string asked = file.path;
    if (c.through_link) {
      asked = file.folder + "/link.bin";
      ASSERT_EQ(::symlink(file.path.c_str(), asked.c_str()), 0);
    }
    const std::int64_t released = release_file_mapping_pages(asked);

    if (c.released) {
      EXPECT_EQ(released, resident_before);
      EXPECT_EQ(resident_kb_of_mapping(bytes), 0);
    } else {
      EXPECT_EQ(released, 0);
      EXPECT_EQ(resident_kb_of_mapping(bytes), resident_before);
    }
    // Every byte reads as before, the written one included.
    bool same = true;
    for (std::size_t i = 0; i < kFileSize; ++i) {
      // Byte 20480 starts page 5, where the file holds 6; reading 0xEE there proves the written
      // copy survived.
      const unsigned char expected =
          c.shape != read_only && i == 5 * kFilePage ? 0xEE : static_cast<unsigned char>(i / kFilePage + 1);
      same = same && bytes[i] == expected;
    }
    EXPECT_TRUE(same);
    ::munmap(bytes, kFileSize);
  }
}

// Every file's read-only mappings go, each file's own pages only: a written
// private mapping keeps its pages, and every byte reads as before.
TEST(FilePages, AllFilesReleasesTheReadOnlyMappingsOfEveryFile) {
  TkxPagesFile first;
  TkxPagesFile second;
  struct Mapped {
    const TkxPagesFile* file;
    int prot;
    bool released;
    unsigned char* bytes = nullptr;
  };
  // The second file is mapped twice, once read-only and once writable, so the choice is seen to be
  // made for each mapping and not for each file.
  Mapped mapped[] = {{&first, PROT_READ, true}, {&second, PROT_READ, true}, {&second, PROT_READ | PROT_WRITE, false}};
  for (Mapped& m : mapped) {
    const int fd = ::open(m.file->path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    m.bytes = static_cast<unsigned char*>(::mmap(nullptr, kFileSize, m.prot, MAP_PRIVATE, fd, 0));
    ::close(fd);
    ASSERT_NE(m.bytes, MAP_FAILED);
    unsigned sum = 0;
    for (std::size_t i = 0; i < kFileSize; i += kFilePage) sum += m.bytes[i];
    EXPECT_EQ(sum, kFilePages * (kFilePages + 1) / 2);
    if ((m.prot & PROT_WRITE) != 0) m.bytes[7 * kFilePage] = 0xEE;
  }
  // All three are measured before the call, because one call acts on them together.
  std::int64_t before[3];
  for (int i = 0; i < 3; ++i) {
    before[i] = resident_kb_of_mapping(mapped[i].bytes);
    ASSERT_GE(before[i], static_cast<std::int64_t>(kFileSize / 1024 / 2));
  }
  // The test program's own files count too: at least what was mapped here.
  EXPECT_GE(release_all_file_mapping_pages(), before[0] + before[1]);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(resident_kb_of_mapping(mapped[i].bytes), mapped[i].released ? 0 : before[i]);
    bool same = true;
    for (std::size_t b = 0; b < kFileSize; ++b) {
      // Only the writable mapping was written, at the start of page 7, where the file holds 8.
      const bool written = !mapped[i].released && b == 7 * kFilePage;
      same = same && mapped[i].bytes[b] == (written ? 0xEE : static_cast<unsigned char>(b / kFilePage + 1));
    }
    EXPECT_TRUE(same);
  }
  for (const Mapped& m : mapped) ::munmap(m.bytes, kFileSize);
}

TEST(FilePages, AFileNotMappedOrMissingReleasesNothing) {
  TkxPagesFile file;
  EXPECT_EQ(release_file_mapping_pages(file.path), 0);
  EXPECT_EQ(release_file_mapping_pages(file.folder + "/missing.bin"), 0);
  // An empty path selects nothing; it must not fall through to the release of every file.
  EXPECT_EQ(release_file_mapping_pages(""), 0);
}

}  // namespace
}  // namespace kx
