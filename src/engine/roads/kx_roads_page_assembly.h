#pragma once
// Page assembly: the page steps of one page request, one table in
// kx_roads_page_assembly.cpp in the order they run. The built steps so far are the
// exact full entries of the key, the window cut from m_candidates, the
// long-pool step and the store into the visible cache; the other page passes
// get their rows where they belong in that order when they land.
#include <cstddef>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/roads/kx_roads_runner.h"

namespace kx {

using TkxPageStep = TkxRoadRow<TkxEngineState, TkxDisplayStageContext>;

// The steps in order.
const TkxPageStep* page_steps(std::size_t& count);

// Runs every step on the frame, whose display query is prepared; the page and
// its source indices are left in the frame. An empty page is not stored.
void assemble_visible_page(TkxEngineState& e, TkxDisplayStageContext& frame);

}  // namespace kx
