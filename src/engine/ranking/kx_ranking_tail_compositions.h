#pragma once
// Compositions that close a partial head with the last syllables: the head
// plus the tail character of the last syllable (yi ba ma le de he wo), the
// head plus a tail character and an exact word for the rest, and a head
// ending in 一 + measure word plus the tail character; then full-length
// complete rows that contradict a well-formed tail or 一 + measure
// composition go.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void compose_head_plus_tail_char_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void compose_head_tail_word_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void compose_yi_measure_tail_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_bad_tail_and_measure_compositions(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
