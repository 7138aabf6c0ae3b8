#pragma once
// Rows the lookup did not make: the single characters of a head key as
// partials whose comment is the rest (for the first syllable, for a split
// head), the exact single characters of the first syllable of a long query,
// the best full-length sentence minus its last character as a partial open
// on the last syllable, and the rest of user words that begin with the text
// the user has already confirmed. The appending stages stop at 256 rows.
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void append_head_partials(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& head_key,
                          const std::u16string& rest_key);
void append_first_syllable_partials(const TkxRankingServices& e, TkxPageFrame& frame);
void append_long_query_first_char_partials(const TkxRankingServices& e, TkxPageFrame& frame);
void add_last_syllable_open_partial(const TkxRankingServices& e, TkxPageFrame& frame);
void add_user_words_spanning_confirmed_text(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
