#pragma once
// The rank items of the short-query exact ranking: which candidates take part
// and in which class (0 user exact words, 1 other exact words and decisive
// pair texts, 2 fuzzy, pair and composed texts, 3 partials of a word head,
// 4 completion words, 5 partials of one character), with the weight they rank
// by inside the class.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/ranking/kx_ranking_short_exact_state.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Appends the candidate's item to s.rank_items, or nothing when it does not
// take part.
void build_short_exact_rank_item(const TkxRankingServices& e, TkxPageFrame& frame, TkxShortExactRankState& s,
                                 const TkxCandidate& candidate, const std::u16string& path, std::int32_t index);
// A complete full-length base or user entry of the query.
bool is_actual_full_exact(const TkxRankingServices& e, TkxPageFrame& frame, const TkxCandidate& candidate);
// The learned priority of a text for a full-pinyin query: 200,000,000 for the
// latest choice, 100,000,000 + 1000 b for a context choice bonus b,
// 50,000,000 + 1000 q for a query choice bonus q; summed in 64 bits and held
// to the 32-bit range.
std::int32_t short_exact_choice_priority(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text);
// A two-segment path whose first segment is one function character.
bool is_function_char_pair_path(const std::u16string& path);
// Without left context, the character model prefers the text to the best
// exact text by a lead of 1400 and a suffix gain of 1000.
bool passes_pair_lm_lead_test(const TkxRankingServices& e, const std::u16string& text, const std::u16string& best_text,
                              std::int32_t& lead, std::int32_t& gain);
bool has_any_left_context(const TkxRankingServices& e);
bool has_medical_term_char(const std::u16string& text);
// A numeral + measure word partial whose one-syllable rest is still
// incomplete.
bool is_numeral_measure_partial(const TkxRankingServices& e, const std::u16string& text, const std::u16string& comment,
                                std::int32_t head_chars, const std::u16string& rest_key, std::int32_t rest_syllables);
// The head text is an exact entry of the first head_chars syllables.
bool is_backed_head_partial(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& text,
                            std::int32_t head_chars);

}  // namespace kx
