#pragma once
// Weights of single Han characters for cutting a text into words: the more
// common a character is on its own, the more a one-character word of it
// weighs. A built-in table of 6,789 characters (U+4E00..U+F967) weighted 301
// to 786, generated from open word-list counts (tools/segmentation_weights).
#include <cstdint>

#include "dictionary/kx_segmentation_weights_table.h"

namespace kx {

// The weight of a character found in the table by binary search; 300 for a
// character that is not there.
std::int32_t char_segmentation_weight(char16_t c);

}  // namespace kx
