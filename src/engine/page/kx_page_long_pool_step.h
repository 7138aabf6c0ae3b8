#pragma once
// The long-pool step of page assembly: empties the character-LM long pool,
// then (unless a long key has an exact full entry) runs the two long-top
// promotions, the long final ranking of the page and the long complete pool,
// whose merged list replaces the page and its source indices; marks
// "longpool" in every case.
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void run_long_pool_page_step(TkxEngineState& e, TkxPageFrame& frame);

}  // namespace kx
