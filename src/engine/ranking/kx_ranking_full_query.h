#pragma once
// The whole query's exact entries (one character per syllable) near the top:
// the best one inserted or moved to row 0 or 1, the exact entries re-sorted
// among the rows they hold in the first 24 (the user's own choices first),
// and the fixed-top table's text pinned at row 0.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void insert_full_query_exact_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
void normalize_display_full_query_exact_candidate_order(const TkxRankingServices& e, TkxPageFrame& frame);
void pin_fixed_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame);

// The learned choice bonuses of a text for the query: 200,000,000 for the
// latest choice, 100,000,000 + 1000 c for a context choice bonus c,
// 50,000,000 + 1000 d for a query choice bonus d; in 64 bits.
std::int64_t full_query_choice_bonus(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text);
// The rank of an exact entry of the whole query, false when it has none.
bool full_query_exact_rank(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& entry,
                           std::int32_t& rank);

}  // namespace kx
