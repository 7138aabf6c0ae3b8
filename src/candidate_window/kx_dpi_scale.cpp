/*
 * Integer scaling between design sizes and device pixels, in which both public conversions take
 * the DPI through effective_dpi and share one rounding helper.
 */
#include "candidate_window/kx_dpi_scale.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

namespace {

std::int32_t mul_div_rounded(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
  const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
  const std::int64_t half = denominator / 2;
  // The half is added to the magnitude and the sign restored after: 5 at 144 dpi gives (720 + 48)
  // / 96 = 8, and -5 gives -8.
  const std::int64_t magnitude = (std::llabs(product) + half) / denominator;
  return static_cast<std::int32_t>(product < 0 ? -magnitude : magnitude);
}

}  // namespace

std::int32_t effective_dpi(std::int32_t dpi) { return dpi > 0 ? dpi : 96; }

std::int32_t scale_for_dpi(std::int32_t value, std::int32_t dpi) {
  return mul_div_rounded(value, effective_dpi(dpi), 96);
}

std::int32_t font_height_for_dpi(std::int32_t points, std::int32_t dpi) {
  return -std::max(1, mul_div_rounded(points, effective_dpi(dpi), 72));
}

}  // namespace kx
