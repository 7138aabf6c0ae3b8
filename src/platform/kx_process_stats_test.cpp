#include "platform/kx_process_stats.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <numeric>
#include <vector>

namespace kx {
namespace {

TEST(ProcessStats, PeakCoversTheCurrentResidentSet) {
  const std::int64_t current = current_resident_set_kb();
  const std::int64_t peak = peak_resident_set_kb();
  EXPECT_GT(current, 0);
  EXPECT_GE(peak, current);
}

TEST(ProcessStats, PeakRisesWithMemoryTheProcessTouches) {
  constexpr std::size_t kBytes = 64u << 20;
  const std::int64_t before = current_resident_set_kb();
  ASSERT_GT(before, 0);
  std::vector<unsigned char> block(kBytes, 1);  // every page written
  const unsigned long sum = std::accumulate(block.begin(), block.end(), 0ul);
  ASSERT_EQ(sum, kBytes);
  // Most of the 64 MiB must show up in the high-water mark; a little slack
  // for pages the allocator had already mapped.
  EXPECT_GE(peak_resident_set_kb(), before + 48 * 1024);
  EXPECT_GE(current_resident_set_kb(), before + 48 * 1024);
}

TEST(ProcessStats, ResidentPartsTellWrittenMemoryFromMappedFiles) {
  const TkxResidentParts before = current_resident_parts();
  ASSERT_GT(before.resident_kb, 0);
  EXPECT_LE(before.private_kb, before.resident_kb);
  EXPECT_LE(before.anonymous_kb, before.resident_kb);
  constexpr std::size_t kBytes = 32u << 20;
  std::vector<unsigned char> block(kBytes, 1);  // written: anonymous and private
  ASSERT_EQ(std::accumulate(block.begin(), block.end(), 0ul), kBytes);
  const TkxResidentParts after = current_resident_parts();
  EXPECT_GE(after.anonymous_kb, before.anonymous_kb + 24 * 1024);
  EXPECT_GE(after.private_kb, before.private_kb + 24 * 1024);
  EXPECT_LE(after.anonymous_kb, after.resident_kb);
}

}  // namespace
}  // namespace kx
