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

}  // namespace
}  // namespace kx
