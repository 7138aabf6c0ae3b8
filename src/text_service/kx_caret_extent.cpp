/*
 * Derives a plausible caret height from the DPI, cuts overly tall rectangles down to such a
 * height, and reduces a rectangle to a single caret point. All three are pure functions.
 */
#include "text_service/kx_caret_extent.h"

#include <algorithm>

namespace kx {

std::int32_t default_caret_height(std::int32_t dpi) {
  if (dpi <= 0) dpi = 96;
  // Adding 48 rounds to nearest: at 98 dpi, 2400 / 96 gives 25.
  const std::int64_t scaled = (std::int64_t{24} * dpi + 48) / 96;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 16, 64));
}

TkxScreenRect clamp_caret_rect_height(const TkxScreenRect& rect, const TkxScreenRect& screen, bool screen_valid,
                                      std::int32_t default_height) {
  const std::int32_t height = rect.height();
  if (height <= 0) return rect;
  std::int32_t limit = 256;
  if (screen_valid && screen.height() > 0) limit = std::clamp(screen.height() / 4, 96, 256);
  if (height <= limit) return rect;
  TkxScreenRect cut = rect;
  // The height is clamped here too, so any caller's default stays within 16..64.
  cut.bottom = rect.top + std::clamp(default_height > 0 ? default_height : 24, 16, 64);
  return cut;
}

TkxPoint caret_point_of_rect(const TkxScreenRect& rect, std::int32_t line_height) {
  const bool wide = rect.width() > std::max(24, 3 * line_height);
  return TkxPoint{wide ? rect.right : rect.left, rect.bottom};
}

}  // namespace kx
