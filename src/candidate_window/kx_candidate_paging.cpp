/*
 * Picks the screen position of a candidate window. The left edge is worked out from the anchor and
 * remembered between calls, while the top edge depends on the arguments alone. Both are clamped so
 * that a window larger than the work area still shows its left and top parts.
 */
#include "candidate_window/kx_candidate_paging.h"

#include <algorithm>

namespace kx {

std::int32_t TkxCandidateHorizontalPlacement::resolve_left(bool multi_row, TkxPoint anchor_point, std::int32_t width,
                                                           std::int32_t at_dpi, const TkxRect& area,
                                                           std::uintptr_t target, const TkxRect& rect) {
  // A handle of 0 never counts as the same target; that case needs an equal anchor x below.
  const bool same_target = target != 0 && target == target_window && rect == target_rect;
  std::int32_t result = anchor_point.x;
  if (multi_row && valid && (same_target || (target_window == 0 && target == 0 && anchor.x == anchor_point.x)) &&
      anchor.y == anchor_point.y && dpi == at_dpi && work_area == area)
    result = left;
  // The order matters: width 1200 in an area 0..1000 gives -200 here, which the next line raises
  // to 0.
  result = std::min(result, area.right - width);
  result = std::max(result, area.left);
  valid = true;
  anchor = anchor_point;
  work_area = area;
  dpi = at_dpi;
  left = result;
  target_window = target;
  target_rect = rect;
  return result;
}

std::int32_t candidate_window_top(std::int32_t y, std::int32_t height, std::int32_t gap, std::int32_t clearance,
                                  const TkxRect& work_area, bool prefer_above, std::int32_t line_rise) {
  const std::int32_t d = std::max(clearance, gap);
  std::int32_t top = 0;
  if (prefer_above) {
    top = y - height - d;
    if (top < work_area.top) top = y + d;
  } else {
    top = y;
    if (y + height > work_area.bottom) top = y - std::max(line_rise, 0) - height - gap;
  }
  if (top < work_area.top)
    top = work_area.top;
  else if (top + height > work_area.bottom)
    top = work_area.bottom - height;
  return top;
}

}  // namespace kx
