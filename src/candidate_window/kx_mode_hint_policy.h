#pragma once
// The rules of the input-mode badge (中/英): when it is wanted, how long it
// stays, how large it is, where it goes and how opaque it is over time.
#include <cstdint>

#include "common/kx_ipc_common.h"
#include "common/kx_types.h"
#include "platform/kx_geometry.h"

namespace kx {

// 800 ms for a toggle, 1300 ms otherwise.
std::int32_t mode_hint_hold_ms(TkxModeHintReason reason);
// Enabled, and a toggle or an activation, or English mode.
bool mode_hint_wanted(bool enabled, TkxModeHintReason reason, TkxInputMode mode);

struct TkxModeHintMetrics {
  std::int32_t padding = 9;
  std::int32_t icon = 16;
  std::int32_t icon_gap = 5;
  std::int32_t letter = 15;  // font size in pixels
  std::int32_t radius = 6;
  std::int32_t width = 0;
  std::int32_t height = 32;
};
// The badge's metrics at the DPI: the letter between two paddings, with the
// brand icon and its gap in front when there is one.
TkxModeHintMetrics mode_hint_metrics(std::int32_t dpi, bool with_icon);

// Top-left of the badge: above the caret line (anchor is its bottom-left),
// below the anchor when there is no room above, kept inside the work area.
TkxPoint place_mode_hint(TkxPoint anchor, std::int32_t line_height, std::int32_t width, std::int32_t height,
                         std::int32_t gap, const TkxRect& work_area);

// Fade in over 120 ms, hold, fade out over 220 ms: the alpha (0..255) after
// elapsed_ms, or -1 once the badge is to be hidden.
std::int32_t mode_hint_alpha(std::uint64_t elapsed_ms, std::uint32_t hold_ms);

}  // namespace kx
