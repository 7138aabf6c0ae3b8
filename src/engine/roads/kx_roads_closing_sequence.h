#pragma once
// The closing sequence of the main road: the stages every query of that road
// runs last, after the long rule sequence or without it, in the order they
// run (a stage named twice runs twice, on the list the rows between left).
// It ends with the marks "promote" and "repair"; page assembly follows.
#include <cstddef>

#include "engine/roads/kx_roads_display.h"

namespace kx {

const TkxDisplayRow* closing_sequence_rows(std::size_t& count);

}  // namespace kx
