#pragma once
// Direct prefix completion: a partial head among the first 8 rows whose open
// pinyin is 2-4 full syllables (2-3 for the long form) is completed by the
// best dictionary word for that pinyin. The short form (3-5 syllables) places
// the composition at row 0, or row 1 under a differing full-length complete
// top; the long form (6+ syllables, only after the lookup repaired the key)
// always at row 0. Both append " prefdirect=1" to the lookup's debug notes,
// once, in every mode, when they placed a composition.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void compose_direct_prefix_completion(const TkxRankingServices& e, TkxPageFrame& frame);
void compose_direct_prefix_completion_long(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
