#pragma once
// Step 7 of the main lookup road: the short partial road (short full-pinyin
// keys of 4 to 6 syllables whose lookup seed lacks an exact complete entry),
// the seeding of longer keys with its early exits, the second all-initials
// exit, and the choice among the delayed segment, light and full roads and
// the fallback (left in ctx.main_road_choice). The short partial road and
// the long-key seeding are tables of rows (kx_roads_partial.cpp).
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// A table of its own (the sub-road it hands on to follows the main road's
// row in the lookup's trace): the short partial road, the long-key seeding,
// the delayed segment road's merge (the stage "tdmerge"; it chooses that road
// when its seed then holds a structured partial) and the choice among the
// others. True when the lookup ended here; otherwise ctx.main_road_choice
// names the road to take.
bool run_short_partial_and_seeding(TkxCandidateBuildContext& ctx);

// The choice among the light and full roads and the fallback for the seed as
// it stands (the delayed segment road is chosen by its merge row).
TkxMainRoadChoice choose_main_road(TkxCandidateBuildContext& ctx);

}  // namespace kx
