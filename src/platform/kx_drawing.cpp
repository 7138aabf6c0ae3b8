/*
 * Builds the widths of a text's prefixes from the measurer's own text_width.
 */
#include "platform/kx_drawing.h"

namespace kx {

std::vector<std::int32_t> IkxTextMeasurer::partial_extents(const TkxFont& font, std::u16string_view text) {
  std::vector<std::int32_t> extents;
  extents.reserve(text.size());
  // Each prefix is measured whole, not summed from single characters, whose widths need not add up
  // to it.
  for (std::size_t i = 1; i <= text.size(); ++i) extents.push_back(text_width(font, text.substr(0, i)));
  return extents;
}

}  // namespace kx
