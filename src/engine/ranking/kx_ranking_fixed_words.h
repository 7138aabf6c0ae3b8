#pragma once
// Words the general lookup ranks poorly: the partial 这 heading a short zhe
// query, the word 哪儿 (去哪儿) of naer, ner, qunaer and qner built from its
// single characters, and, in long sentences, a weakly backed two-character
// word respelled as the strongest function characters of its syllables when
// an exact word follows it.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void promote_zhe_partial(const TkxRankingServices& e, TkxPageFrame& frame);
void ensure_naer_compositions(const TkxRankingServices& e, TkxPageFrame& frame);
void respell_weak_two_char_word_as_single_chars(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
