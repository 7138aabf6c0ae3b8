#pragma once
// Numerals, ordinals and sentence-final characters: the candidate with the
// best 一 + measure composition goes first (and those contradicting the query
// go), a numeral + measure key (yi ci) or di + numeral + measure key (di san
// ci) gets its composition behind the candidates that must stay ahead of it,
// an alternative whose tail and measure scores beat the top's by 12000 goes
// first, and so does the best full-length candidate ending in the last
// syllable's tail character when the top does not.
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void promote_best_numeral_measure_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void ensure_ordinal_di_compositions(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_better_tail_measure_composition(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_candidate_ending_with_tail_char(const TkxRankingServices& e, TkxPageFrame& frame);
// The tail-character score plus the numeral + measure score.
std::int32_t tail_measure_composition_score(const TkxRankingServices& e, TkxPageFrame& frame,
                                            const TkxCandidate& candidate);

}  // namespace kx
