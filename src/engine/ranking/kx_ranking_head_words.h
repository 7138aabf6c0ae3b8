#pragma once
// Candidates built from a partial the lookup made and a word for what it
// leaves open: a partial head extended by an exact word for the next
// syllables (still a partial), a head covering all but the last syllable
// joined with a word that begins with it (a prediction past the query), and
// a complete candidate ending in the last syllable's tail character offered
// again without it, open on that syllable.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The dictionary weight when there is one, else the score; 1000 more for a
// user word.
std::int32_t exact_piece_weight(const TkxCandidate& candidate);
void extend_partial_head_with_exact_word(const TkxRankingServices& e, TkxPageFrame& frame);
void compose_head_with_last_syllable_word(const TkxRankingServices& e, TkxPageFrame& frame);
void add_tail_char_stripped_partial(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
