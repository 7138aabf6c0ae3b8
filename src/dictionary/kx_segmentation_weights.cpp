// Look-up of the built-in character segmentation weights.
#include "dictionary/kx_segmentation_weights.h"

#include <algorithm>
#include <iterator>

namespace kx {

std::int32_t char_segmentation_weight(char16_t c) {
  const TkxSegmentationWeight* first = std::begin(kx_segmentation_weight_table);
  const TkxSegmentationWeight* last = std::end(kx_segmentation_weight_table);
  // The search needs rows in ascending character order. It stops at the first row not below c,
  // which may be another character, hence the check that follows.
  const TkxSegmentationWeight* it = std::lower_bound(
      first, last, c, [](const TkxSegmentationWeight& row, char16_t key) { return row.character < key; });
  if (it == last || it->character != c) return 300;
  // No listed character may weigh less than a missing one.
  return std::max<std::int32_t>(it->weight, 300);
}

}  // namespace kx
