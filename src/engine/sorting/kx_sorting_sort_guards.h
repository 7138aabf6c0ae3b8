#pragma once
// The two passes the candidate sort runs on its ordered items before writing
// them back: a complete candidate from places 2 to 5 may take the first place
// from a complete top that is no more confident and leads by little, and for
// keys of 2 or 3 syllables the heaviest exact complete word moves to the
// front. Each makes at most one move.
#include <cstddef>

#include "engine/sorting/kx_sorting_candidate_sort.h"

namespace kx {

// Complete, one character per syllable, not a user word, no dictionary weight.
bool is_plain_full_length_complete(const TkxCandidateSortState& state, const TkxCandidateSortItem& item);
// Keys of 2 or 3 syllables: complete, one character per syllable, and a
// dictionary weight or a user word.
bool is_short_exact_complete(const TkxCandidateSortState& state, const TkxCandidateSortItem& item);
// dict_weight (else score), plus 1000 for a user word.
std::int32_t score_leader_weight(const TkxCandidateSortItem& item);
void swap_sort_items(TkxCandidateSortItems& items, std::size_t a, std::size_t b);
void apply_front_row_conservative_guard(const TkxCandidateSortState& state, TkxCandidateSortItems& items);
void promote_short_exact_complete_score_leader(const TkxCandidateSortState& state, TkxCandidateSortItems& items);

}  // namespace kx
