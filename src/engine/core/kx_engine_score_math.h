#pragma once
// Integer helpers shared by the score and bonus functions. Bonuses are
// combined in 64 bits (provider answers are unbounded) and brought back to
// 32 bits by saturation, never by wrap-around.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace kx {

constexpr std::int32_t saturate_int32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The larger of two values plus half the smaller when the smaller is positive.
constexpr std::int64_t soft_sum(std::int64_t x, std::int64_t y) {
  const std::int64_t hi = std::max(x, y);
  const std::int64_t lo = std::min(x, y);
  return lo > 0 ? hi + lo / 2 : hi;
}

}  // namespace kx
