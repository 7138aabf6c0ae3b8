#pragma once
// Stages of the short routes that the retrieval driver calls by itself: the
// syllable count of a one-syllable key whose partials read it as a head and
// a zero-initial tail (xian as xi + an), the head and tail of a two-syllable
// key ending in a zero-initial syllable, and the partial that covers the
// whole key with its rest and replaces a top that is only the user's
// character-by-character spelling of the key.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The largest head characters + comment syllables over the partials whose
// comment is a zero-initial syllable ending the key after a head of full
// syllables, one per character; 0 when none qualifies.
std::int32_t zero_initial_split_syllable_count(const TkxRankingServices& e, TkxPageFrame& frame);
// The comment key ends the query key (ASCII case folded) and the rest before
// it parses as exactly `characters` full syllables.
bool is_full_syllable_head_before_comment(const TkxRankingServices& e, TkxPageFrame& frame,
                                          const std::u16string& comment_key, std::int32_t characters);
// A two-syllable key typed without apostrophes that splits into a head and a
// zero-initial tail syllable, both normalised.
bool split_zero_initial_tail_key(const TkxRankingServices& e, TkxPageFrame& frame, std::u16string& head,
                                 std::u16string& tail);
// For such a key, the head's entries join the list as partials with the
// zero-initial tail as their comment; the zero-initial reading becomes the
// frame's parse when it has the frame's syllable count.
void append_zero_initial_tail_partials(const TkxRankingServices& e, TkxPageFrame& frame);

// A user-source complete top that spells the key one matching character per
// syllable (3 or more), with a weight of at most 8 and no user entry of the
// key.
bool is_char_composed_user_top(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// A weighted partial whose characters and remaining syllables add up to the
// query's syllable count.
bool is_full_cover_weighted_partial(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// The best-scoring such partial above the composed top's score moves to row 0.
void promote_full_cover_partial_over_composed_user_top(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
