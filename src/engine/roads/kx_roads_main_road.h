#pragma once
// The main road of the lookup cascade: the ordered steps a key takes when no
// fast row of the cascade has answered it. The steps are one table in
// kx_roads_main_road.cpp, in the order they run. The road's own exits are
// rows whose exit answers the line and whose finisher ends the lookup; the
// steps that run a sub-road hand the lookup to its table and answer true. The
// name of the row that ended the lookup is left in
// ctx.ended_at_main_road_step. The sub-roads live in kx_roads_<road>.
#include <cstddef>

#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_runner.h"

namespace kx {

using TkxMainRoadStep = TkxRoadRow<TkxCandidateBuildContext>;

// The steps in order.
const TkxMainRoadStep* main_road_steps(std::size_t& count);

// Runs the steps in order until one ends the lookup and records its name in
// ctx.ended_at_main_road_step. Every route of the road ends the lookup.
bool run_main_road(TkxCandidateBuildContext& ctx);

// Seed settlement: the incomplete-last-syllable seed of short keys, the drop
// of overlong partials and the two-syllable resolution seed.
void settle_main_road_seed(TkxCandidateBuildContext& ctx);

}  // namespace kx
