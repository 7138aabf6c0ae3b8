#pragma once
// The full road of the main lookup road and its fallback. The full road
// merges segment candidates into the seed, shapes and limits the list, runs
// the score and partial-page passes and then ends early or runs the long
// sequence of visible-top passes. The fallback serves a lookup nothing
// seeded: the composition itself, with the first syllable's characters for a
// multi-syllable key. Both end the lookup.
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

void run_full_road(TkxCandidateBuildContext& ctx);
void run_fallback(TkxCandidateBuildContext& ctx);

}  // namespace kx
