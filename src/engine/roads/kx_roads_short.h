#pragma once
// The short exact road of the main lookup road: a seed from word lookups of
// the key that already holds an exact complete dictionary candidate. It ends
// the lookup on one of its exits (shortsimple, shortprefdirect, the short
// partial, tail, chain and stable-prefix exits) or on the short finish. The
// road is one table of rows over a sequence frame (kx_roads_short.cpp).
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Ends the lookup.
void run_short_exact_road(TkxCandidateBuildContext& ctx);

}  // namespace kx
