#pragma once
// Where the candidate window goes: its top edge for an anchor, and the left
// edge that an expanded (multi-row) window keeps while the user pages, so
// that it does not jump sideways.
#include <cstdint>

#include "platform/kx_geometry.h"

namespace kx {

struct TkxCandidateHorizontalPlacement {
  bool valid = false;
  TkxPoint anchor;
  TkxRect work_area;
  std::int32_t dpi = 0;
  std::int32_t left = 0;             // the remembered left edge
  std::uintptr_t target_window = 0;  // the foreground window, 0 for none
  TkxRect target_rect;

  // The remembered left for a multi-row window with the same target (or no
  // target at the same anchor x), anchor y, DPI and work area; else the
  // anchor x. Clamped into the work area, then remembered.
  std::int32_t resolve_left(bool multi_row, TkxPoint anchor, std::int32_t width, std::int32_t dpi,
                            const TkxRect& work_area, std::uintptr_t target_window, const TkxRect& target_rect);
  void clear() { *this = {}; }
};

// The window's top edge: above the point (d = max(clearance, gap) free) when
// prefer_above and there is room, else below it; below the point unless it
// runs past the bottom of the work area, then above the caret line (gap
// free): `line_rise` is how far the caret rectangle's top lies above y, so
// the flipped window never covers the line being typed. Clamped into the
// work area, the top edge winning.
std::int32_t candidate_window_top(std::int32_t y, std::int32_t height, std::int32_t gap, std::int32_t clearance,
                                  const TkxRect& work_area, bool prefer_above, std::int32_t line_rise = 0);

}  // namespace kx
