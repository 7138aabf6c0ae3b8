#pragma once
// The last steps of the cascade before the main road: two prefix rows that
// can still end the lookup for keys of five or more syllables (exits: each
// answers the summary line its finisher, the prefix-partial path with the
// full passes, ends the lookup with), then the steps that seed working_list
// and the seed flags the main road reads. A seed step answers false: the
// main road follows whether it seeded or not.
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_row_exit.h"

namespace kx {

// "shortprefixseed"
TkxRowExit row_head_split_prefix_seed(TkxCandidateBuildContext& ctx);
// "longprefixseed": hands a long key with an open tail whose head partials or
// leading prefix words it found to the rows long-prefix-seeded ...
// long-prefix-placed, whose stable prefix ("shortstableprefix") or ranked
// partial ("longprefixseed") ends the lookup (finish_prefix_partial_full); a
// key that passes its gate goes to the road afterwards (ctx.seed_stage_done).
bool row_long_key_prefix_seed(TkxCandidateBuildContext& ctx);
// The head-only, open-tail, apostrophe, exact and lookup seeds with the
// zero-initial switch and the segment seed; never ends the lookup.
bool stage_seed_main_road(TkxCandidateBuildContext& ctx);

}  // namespace kx
