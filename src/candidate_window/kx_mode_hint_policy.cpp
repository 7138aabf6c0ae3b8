/*
 * Pure calculations behind the mode badge: whether to show it, its size, its place and its opacity
 * at a given moment. They keep no state, so the window passes in the DPI, work area and elapsed
 * time.
 */
#include "candidate_window/kx_mode_hint_policy.h"

#include <algorithm>

#include "candidate_window/kx_dpi_scale.h"

namespace kx {

std::int32_t mode_hint_hold_ms(TkxModeHintReason reason) { return reason == mhr_toggle ? 800 : 1300; }

bool mode_hint_wanted(bool enabled, TkxModeHintReason reason, TkxInputMode mode) {
  return enabled && (reason == mhr_toggle || reason == mhr_activate || mode == im_english);
}

TkxModeHintMetrics mode_hint_metrics(std::int32_t dpi, bool with_icon) {
  TkxModeHintMetrics m;
  m.padding = scale_for_dpi(9, dpi);
  m.icon = scale_for_dpi(16, dpi);
  m.icon_gap = scale_for_dpi(5, dpi);
  m.letter = scale_for_dpi(15, dpi);
  m.radius = scale_for_dpi(6, dpi);
  m.height = scale_for_dpi(32, dpi);
  // Adds up parts that are already rounded: with an icon at 96 dpi, 15 + 18 + 16 + 5 = 54.
  m.width = m.letter + 2 * m.padding + (with_icon ? m.icon + m.icon_gap : 0);
  return m;
}

TkxPoint place_mode_hint(TkxPoint anchor, std::int32_t line_height, std::int32_t width, std::int32_t height,
                         std::int32_t gap, const TkxRect& work_area) {
  const std::int32_t line_top = line_height > 0 ? anchor.y - line_height : anchor.y - height;
  std::int32_t y = line_top - gap - height;
  if (y < work_area.top) y = anchor.y + gap;
  if (y + height > work_area.bottom) y = work_area.bottom - height;
  // The top is clamped after the bottom, so a badge taller than the work area keeps its top edge
  // in view.
  y = std::max(y, work_area.top);
  std::int32_t x = anchor.x;
  if (x + width > work_area.right) x = work_area.right - width;
  x = std::max(x, work_area.left);
  return {x, y};
}

std::int32_t mode_hint_alpha(std::uint64_t elapsed_ms, std::uint32_t hold_ms) {
  const std::uint64_t e = elapsed_ms;
  const std::uint64_t h = hold_ms;
  std::int64_t alpha = 0;
  // The hold starts after the fade-in, so with hold_ms 800 the badge is opaque until 920 ms and
  // gone at 1140.
  if (e < 120)
    alpha = static_cast<std::int64_t>(e * 255 / 120);
  else if (e < h + 120)
    alpha = 255;
  else if (e < h + 340)
    alpha = 255 - static_cast<std::int64_t>((e - h - 120) * 255 / 220);
  else
    return -1;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(alpha, 0, 255));
}

}  // namespace kx
