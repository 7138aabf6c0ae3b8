#pragma once
// Homophone particles in long sentences: 的/地/得, 在/再 and 是 against 视 or
// 实. A full-length sentence among the next rows that differs from the top
// only in such characters, each placed where its neighbours call for it, takes
// row 0.
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Six or more syllables: the first of rows 1..11 whose differences from the
// top (at most three) all pass a character rule moves to row 0.
void promote_confusable_char_fix_candidate(const TkxRankingServices& e, TkxPageFrame& frame);
// Every differing position of the candidate's characters passes a rule, and
// one position at least differs.
bool is_confusable_char_fix(const TkxStringArray& top, const TkxStringArray& candidate);
// The neighbour tests, on the candidate's characters at position p.
bool attributive_de_context_holds(const TkxStringArray& c, std::int32_t p);
bool complement_de_context_holds(const TkxStringArray& c, std::int32_t p);
bool zai_context_holds(const TkxStringArray& c, std::int32_t p);
bool adverbial_di_context_holds(const TkxStringArray& c, std::int32_t p);

}  // namespace kx
