#pragma once
// Screen and surface geometry in whole pixels: points and rectangles whose
// right and bottom edges are exclusive.
#include <algorithm>
#include <cstdint>

namespace kx {

struct TkxPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const TkxPoint&, const TkxPoint&) = default;
};

struct TkxRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  constexpr std::int32_t width() const { return right - left; }
  constexpr std::int32_t height() const { return bottom - top; }
  // No pixel inside.
  constexpr bool empty() const { return right <= left || bottom <= top; }
  constexpr bool contains(TkxPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  constexpr TkxRect inflated(std::int32_t d) const { return {left - d, top - d, right + d, bottom + d}; }
  friend bool operator==(const TkxRect&, const TkxRect&) = default;
};

// Both have pixels and share at least one.
constexpr bool rects_intersect(const TkxRect& a, const TkxRect& b) {
  return !a.empty() && !b.empty() && std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

}  // namespace kx
