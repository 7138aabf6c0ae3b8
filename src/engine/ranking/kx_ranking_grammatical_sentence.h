#pragma once
// The grammatical promotion of long sentences (8 or more syllables): the
// first eight rows are rated by a compressed weight plus hand-written rules
// over 的/地/得, pronoun + auxiliary, 对 + word, 去 + place, direction + 面 +
// 的 and the dictionary backing of each segment; the best replaces the top
// when it beats it by 128 (or comes within 2200 of a top that is no sentence
// of the query's length).
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// With require_grammatical_split, only rows whose path joins a single
// character to the next word grammatically (对 + word, pronoun + auxiliary,
// 更为, 并不 + word) may compete.
void promote_grammatical_long_sentence_candidate(const TkxRankingServices& e, TkxPageFrame& frame,
                                                 bool require_grammatical_split);

// The score raised to the weight; above 24000 (8 or more syllables) one
// 32nd of the rest is kept, up to 36000.
std::int32_t grammatical_weight(const TkxPageFrame& frame, const TkxCandidate& row);
// 地 before a verb +5000, else -12000; 的 before a verb -7000, else +3000.
std::int32_t de_di_pair_score(const TkxRankingServices& e, const std::u16string& text);
// The rules over the row's segment path (0 for one segment).
std::int32_t segment_grammar_score(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index);
bool has_grammatical_single_char_split(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index);

}  // namespace kx
