#pragma once
// Tops without real evidence behind them, and rows the dictionary
// contradicts: a user-dictionary top nobody chose for the query, with at
// most a token dictionary weight, yields to the best multi-segment complete
// alternative; a three-syllable top that is no exact word of the query
// yields to the partial with the best exact head; partials whose head is a
// word of the first syllables but whose comment is not the query's own rest
// go; and when the whole key has a strong exact entry, full-length rows
// without exact backing go.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void replace_weak_user_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_exact_head_partial_three_syllables(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_misaligned_partial_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_unbacked_full_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
