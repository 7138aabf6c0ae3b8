#pragma once
// The grammar score of a complete sentence with one character per syllable:
// how much of its segment path is exact words of the right syllables, where
// the bound function characters stand, whether two neighbouring segments
// should have been one word, and whether it ends as the query's tail
// character or numeral + measure word asks. The stage lifts the best-scored of
// the next nine rows when it beats the top by more than 1200.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// 3 to 18 syllables.
void promote_best_grammar_scored_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// -1073741824 for a row that is partial, of another length, or whose path does
// not cover the query exactly.
std::int32_t grammar_score(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate,
                           std::int32_t index);
// A segment of two or more characters at syllable `start` that ends in the
// tail character of its last syllable after an exact head word.
bool is_tail_char_completed_segment(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t start,
                                    std::int32_t count, const std::u16string& segment);
// One of the 47 function characters that bind to a neighbour (in the form of
// the dictionary variant).
bool is_bound_function_char(const TkxEngineConfig& mode, std::u16string_view text);

}  // namespace kx
