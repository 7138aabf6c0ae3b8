#pragma once
// Design values are given at 96 dpi and scaled to the DPI of the monitor at
// the caret; font sizes in points become negative pixel heights.
#include <cstdint>

namespace kx {

// dpi when positive, else 96.
std::int32_t effective_dpi(std::int32_t dpi);
// value * effective_dpi(dpi) / 96, rounded to the nearest (halves away from 0).
std::int32_t scale_for_dpi(std::int32_t value, std::int32_t dpi);
// -max(1, points * effective_dpi(dpi) / 72 rounded as above).
std::int32_t font_height_for_dpi(std::int32_t points, std::int32_t dpi);

}  // namespace kx
