#pragma once
// What the service makes of the one caret rectangle an application reports:
// a rectangle as tall as a whole text box is cut to a caret's height, and a
// rectangle much wider than tall stands for text ending at the caret, so the
// caret is at its right edge.
#include <cstdint>

#include "text_service/kx_text_framework.h"

namespace kx {

// The caret height for a DPI (96 when 0 or less): 24 at 96 dpi, scaled,
// never below 16 or above 64.
std::int32_t default_caret_height(std::int32_t dpi);

// A rectangle with no height is returned as it is. The height limit is 256,
// or, with a valid screen extent of positive height, a quarter of that
// height within 96..256. A taller rectangle keeps its top; its bottom comes
// default_height below it (24 when default_height is 0 or less), within
// 16..64.
TkxScreenRect clamp_caret_rect_height(const TkxScreenRect& rect, const TkxScreenRect& screen, bool screen_valid,
                                      std::int32_t default_height);

// y is the rectangle's bottom; x its right edge when it is wider than
// max(24, 3 * line_height), else its left edge.
TkxPoint caret_point_of_rect(const TkxScreenRect& rect, std::int32_t line_height);

}  // namespace kx
