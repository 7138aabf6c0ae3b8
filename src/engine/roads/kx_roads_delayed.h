#pragma once
// The delayed segment road of the main lookup road: keys of at least five
// syllables whose seed already holds a structured partial and a weighted or
// segmented exact-length complete candidate. It finishes from the seed
// without building segment candidates: partial-prefix and complete exits,
// the seed enrichment, a tail guarded by the search budget and the long
// sequence of visible-top passes with its early exits. Ends the lookup.
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

void run_delayed_segment_road(TkxCandidateBuildContext& ctx);

}  // namespace kx
