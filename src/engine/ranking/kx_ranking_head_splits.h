#pragma once
// Keys whose last letters also read as a syllable without an initial (xian as
// xi + an): short keys get, for each such split, the best word of the head as
// a partial whose comment is the tail, right after the first multi-character
// complete row; and once per request a head + zero-initial tail split of the
// query is worked out (from a typed apostrophe, an exact head word, or the
// zero-initial parse) and a complete candidate that spells both parts comes
// first, the full-length candidates that spell the split wrongly going.
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void add_head_split_partial_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_head_tail_split_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// The text has one character per syllable, its head characters read the
// split's head and the rest its tail (frame's stored split).
bool matches_head_tail_split(const TkxRankingServices& e, const TkxPageFrame& frame, const std::u16string& text);

}  // namespace kx
