#pragma once
// Three-syllable queries: complete three-character rows without dictionary or
// choice evidence of their own go when their make-up marks them as
// compositions (a path that does not spell the text, a character + word path,
// a stronger head word for the same syllables, a word + plain character, or
// a last pair that is an exact word by itself).
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void drop_self_composed_three_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
