#pragma once
// The display sequence: the stages that run between the lookup and the page
// window, one table of rows in kx_roads_display.cpp in the order they run.
// The rows so far are the query preparation, the early routes that leave the
// list as the lookup made it, the common first stages, the one-syllable
// route (with the head + zero-initial split of its key), and the short-query
// exact ranking (after the top's path is noted) with the route that follows
// it: penalties, the predicted-prefix ending, partial pruning, the
// three-syllable self-composition drop, the split top and the first
// syllable's partials. A query the exact ranking declines keeps its list for
// the page. A row that answers true ends the sequence (its route is done).
#include <cstddef>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/kx_kit_row_runner.h"
#include "engine/roads/kx_roads_page_assembly.h"

namespace kx {

using TkxDisplayRow = TkxRoadRow<TkxEngineState, TkxPageFrame>;

// The rows in order.
const TkxDisplayRow* display_rows(std::size_t& count);

// Runs the rows on the frame and answers the name of the row that ended the
// sequence (nullptr when every row ran); the names of the rows run are
// appended to the frame's trace.
const char* run_display_stages(TkxEngineState& e, TkxPageFrame& frame);

}  // namespace kx
