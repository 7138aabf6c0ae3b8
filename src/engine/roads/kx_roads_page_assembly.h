#pragma once
// Page assembly: the page steps of one page request, one table in
// kx_roads_page_assembly.cpp in the order they run: the list passes on the
// page's own list (the pair top remembered, the exact full entries in front,
// stale partial paths, the short exact order and the pair top put back), the
// window filled with admitted entries, the page passes, the long pool, the
// write-back (the page's list and paths handed back to the lookup, the top
// path, the pool's first entries) and the store into the visible cache. A
// page pass that lands gets its row where it belongs in that order.
#include <cstddef>
#include <string>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {

using TkxPageStep = TkxRoadRow<TkxEngineState, TkxPageFrame>;

// Where the notes of a row over the page frame go (a page step's, a display
// stage's): the lookup's extra debug text, which the page request adds to
// the line the lookup wrote; nullptr outside debug mode.
std::u16string* row_notes(TkxEngineState& e, TkxPageFrame& frame);

// The steps in order.
const TkxPageStep* page_steps(std::size_t& count);

// Runs every step on the frame, whose display query is prepared; the page and
// its source indices are left in the frame and stored, an empty page too.
void assemble_visible_page(TkxEngineState& e, TkxPageFrame& frame);

}  // namespace kx
