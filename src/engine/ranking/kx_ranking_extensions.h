#pragma once
// A candidate that goes further along the top's own reading goes first: the
// top's partial text closed with the tail character of its open syllable, a
// longer complete candidate beginning with the complete top's text (up to
// three characters past the query), and a partial that extends the partial
// top's text and leaves fewer syllables open.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void promote_partial_top_plus_tail_char(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_longer_extension_of_top(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_longer_partial_candidate(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
