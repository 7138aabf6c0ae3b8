#pragma once
// Stages at the edges of the list: rows without text (kept only where the
// comment stands for letters typed that are no full pinyin), the exact
// ranking of a one-syllable key under fuzzy pinyin (rows it dropped come back
// at the end), and the filter of a one-syllable list (single characters, the
// words listed for the whole key, and head + zero-initial partials that spell
// the key).
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void drop_empty_text_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
bool is_droppable_empty_text_candidate(const TkxRankingServices& e, const TkxCandidate& candidate);
void apply_single_syllable_exact_ranking(const TkxRankingServices& e, TkxPageFrame& frame);
void filter_single_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
