/*
 * Checks from a table that saturate_int32 returns values inside the 32-bit range unchanged and
 * pins everything outside to the nearer end.
 */
#include "common/kx_int_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kx {
namespace {

TEST(IntMath, SaturateInt32KeepsTheRangeAndStopsAtItsEnds) {
  // The limits are held in 64 bits so that hi + 1 and lo - 1 in the table are real neighbours of
  // the range; in 32 bits these sums would overflow.
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  const struct {
    const char* note;
    std::int64_t value;
    std::int32_t expected;
  } cases[] = {
      {"zero", 0, 0},
      {"a negative score", -16698, -16698},
      {"the largest value", hi, std::numeric_limits<std::int32_t>::max()},
      {"the smallest value", lo, std::numeric_limits<std::int32_t>::min()},
      {"one above the largest", hi + 1, std::numeric_limits<std::int32_t>::max()},
      {"one below the smallest", lo - 1, std::numeric_limits<std::int32_t>::min()},
      {"far above, not wrapped round", 5'000'000'000, std::numeric_limits<std::int32_t>::max()},
      {"far below, not wrapped round", -5'000'000'000, std::numeric_limits<std::int32_t>::min()},
      {"the 64-bit largest", std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int32_t>::max()},
      {"the 64-bit smallest", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int32_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(saturate_int32(c.value), c.expected) << c.note << " " << c.value;
  // Also proves that the function works at compile time. The low 32 bits of 2^40 are all zero, so
  // plain truncation would give 0 here.
  static_assert(saturate_int32(std::int64_t{1} << 40) == std::numeric_limits<std::int32_t>::max());
}

}  // namespace
}  // namespace kx
