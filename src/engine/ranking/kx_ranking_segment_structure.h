#pragma once
// Segment structure of long tops: complete sentences with one character per
// syllable are judged by how their segment paths fit the dictionary (exact
// words, words cut across a stronger word, lone characters, unsupported
// spans), and a better-segmented row among the next five may take row 0.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/kx_kit_list_utilities.h"

namespace kx {

// Four or more syllables: the row among the next five with the best structure
// score plus its score lead (held to +-24000) takes row 0 when it clears the
// margins over the top.
void promote_better_segmented_complete_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// A stored top path whose boundaries cut strong words (penalty above 6000)
// gives way to a row with a penalty at least 6000 lower within 20000 of score.
void replace_badly_segmented_top_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// Seven or more syllables: the multi-segment row among the next five with the
// highest dictionary weight, more than 128 above the top's, takes row 0.
void promote_dict_weighted_multi_segment_long_candidate(const TkxRankingServices& e, TkxPageFrame& frame);

// -536870912 for a row that is not complete with one character per syllable
// or whose path (two or more segments) does not cover it exactly.
std::int32_t segment_structure_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                     const std::u16string& path);
// 536870911 for such a row.
std::int32_t segment_crossing_penalty(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                      const std::u16string& path);
// -536870912 for such a row.
std::int32_t segment_crossing_support(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                                      const std::u16string& path);
// One of the 56 function characters that may stand alone as a segment.
bool is_standalone_function_char(std::u16string_view text);
// The top (or the row) is complete, has one character per syllable and is an
// exact entry of the whole key.
bool top_is_full_query_exact(const TkxRankingServices& e, TkxPageFrame& frame);
bool is_full_query_exact_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);

}  // namespace kx
