#pragma once
// The top among full-length candidates, by dictionary and learning evidence:
// the contender best backed by exact entries, the user's choices for the
// query and learned choice bonuses goes first (unless the top is a sound
// multi-word sentence and the contender weak); a top whose first two
// characters are no exact word yields to a multi-segment alternative whose
// first segment is one; and for three syllables a word + plain character
// reading yields to a lead character + word reading (replaced at the top,
// dropped from the list).
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The user chose the text last for the query, or a user row with dictionary
// backing for the query that a choice or its weight (256+) vouches for.
bool is_trusted_choice_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                 const std::u16string& text);
// The contender's rating; 64 bits, since a learned bonus counts 1000 times.
std::int64_t query_choice_rating(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
void promote_query_choice_backed_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_exact_two_char_head_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void replace_word_plus_char_three_syllable_top(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_word_plus_char_three_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
