#pragma once
// The light road of the main lookup road: seeds from a light sentence source
// or ultrafast long partial lists. It limits the seed, tries direct phrase
// paths for long keys, and otherwise runs a shortened sequence of visible-top
// passes before an early finish. Ends the lookup. The road is one table of
// rows over a sequence frame (kx_roads_light.cpp).
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

void run_light_road(TkxCandidateBuildContext& ctx);

}  // namespace kx
