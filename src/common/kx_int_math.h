#pragma once
// Integer helpers every layer that scores shares. Scores are combined in 64
// bits (provider answers and bonuses are unbounded) and brought back to 32
// bits by saturation, never by wrap-around.
#include <cstdint>
#include <limits>

namespace kx {

constexpr std::int32_t saturate_int32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace kx
