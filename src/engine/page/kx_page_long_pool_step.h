#pragma once
// The long-pool step of page assembly: empties the character-LM long pool,
// then (unless a long key has an exact full entry) runs the two long-top
// promotions, the long final ranking of the page and the long complete pool,
// whose merged list replaces the page and its source indices; marks
// "longpool" in every case. The promotions read the page services, the
// ranking and the pool the long searches' services; the page-assembly road
// makes both from the engine and hands the pool the engine's memo of its
// transition values (none: the pool keeps its own for the run).
#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/solvers/kx_solvers_long_pool_record.h"

namespace kx {

void run_long_pool_page_step(const TkxPageServices& page, const TkxLongSearchServices& searches, TkxPageFrame& frame,
                             TkxLongPoolTransitions* transitions = nullptr);

}  // namespace kx
