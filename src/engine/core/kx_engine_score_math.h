#pragma once
// Integer helpers shared by the score and bonus functions. Bonuses are
// combined in 64 bits (provider answers are unbounded) and brought back to
// 32 bits by saturation (saturate_int32, common/kx_int_math.h), never by
// wrap-around.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/kx_int_math.h"

namespace kx {

// A weight damped above the knee of its text's length: beyond 180 for one
// character only a twelfth of the rest counts, beyond 240 for two a tenth,
// beyond 300 for three 1/24, beyond 360 for four 1/32, beyond 420 for longer
// texts 1/40.
constexpr std::int32_t damped_weight_by_units(std::int32_t weight, std::int32_t units) {
  std::int32_t knee = 420;
  std::int32_t divisor = 40;
  switch (units) {
    case 1:
      knee = 180;
      divisor = 12;
      break;
    case 2:
      knee = 240;
      divisor = 10;
      break;
    case 3:
      knee = 300;
      divisor = 24;
      break;
    case 4:
      knee = 360;
      divisor = 32;
      break;
    default: break;
  }
  return weight <= knee ? weight : knee + (weight - knee) / divisor;
}

// The larger of two values plus half the smaller when the smaller is positive.
constexpr std::int64_t soft_sum(std::int64_t x, std::int64_t y) {
  const std::int64_t hi = std::max(x, y);
  const std::int64_t lo = std::min(x, y);
  return lo > 0 ? hi + lo / 2 : hi;
}

}  // namespace kx
