#pragma once
// Promotions of long queries: one of the next few complete sentences of the
// query's length takes row 0 when it beats the top by a fixed margin on one
// kind of evidence (weight, span support, divergent span evidence, segment
// structure), or replaces a top that nothing backs as a whole. Each stage
// moves at most one row, without the top protection.
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// A top of 7 or more characters gives way to a row of its length among the
// next 7 whose weight is 128 above the best so far.
void promote_heavier_same_length_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// Six or more syllables: a row among the next 4 with span support 1200 above
// the top's, not vetoed by the top's strong span or conjunction.
void promote_span_supported_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// Six or more syllables: the row among the next 5 with the best divergent span
// evidence of 8000 or more.
void promote_long_candidate_by_divergent_evidence(const TkxRankingServices& e, TkxPageFrame& frame);
// Three or four syllables with a multi-segment top: a multi-segment row among
// the next 5 scoring 900 more.
void promote_stronger_multi_segment_short_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// After the lookup's light dynamic-programming path (its debug marker), six
// or more syllables: a multi-segment row among the next 5 scoring 96 more.
void promote_multi_segment_candidate_after_light_dp(const TkxRankingServices& e, TkxPageFrame& frame);
// The same, unless the short-query exact ranking took the list.
void promote_multi_segment_candidate_after_light_dp_unlocked(const TkxRankingServices& e, TkxPageFrame& frame);
// Six or more syllables: a one-segment top that is no exact entry of the key
// gives way to the best-supported row among the next 4 (or one that differs
// from it only by one or two interchangeable characters).
void replace_unbacked_long_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame);

// 的/地/得, 他/她/它, 一/以/已, 在/再, 是/时 (是/時 for traditional text).
bool is_interchangeable_char_pair(const TkxEngineConfig& mode, const std::u16string& a, const std::u16string& b);
// Equal texts of the query's length but for one or two interchangeable pairs.
bool differs_by_interchangeable_chars(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxStringArray& top,
                                      const TkxStringArray& row);

}  // namespace kx
