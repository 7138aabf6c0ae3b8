#pragma once
// The long rule sequence of the main road: the stages a sentence query runs
// after mark "first" when its top is not ready, in the order they run (a
// stage named twice runs twice). A row whose guard asks for a syllable count
// (at least 4, at most 5) runs only for a query of that length.
#include <cstddef>

#include "engine/roads/kx_roads_display.h"

namespace kx {

const TkxDisplayRow* long_sequence_rows(std::size_t& count);

}  // namespace kx
