#pragma once
// Three small rules of the main sequences: a long run of initial consonants
// keeps only partial candidates, a dictionary word spelling the whole query
// goes first when the list starts with a partial, and the candidate the user
// chose in this left context (or last for the query) goes first.
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Five or more letters, all initial consonants.
bool is_long_initials_query(const TkxPageFrame& frame);
void keep_partials_for_long_initials_query(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_full_length_prefix_entries(const TkxRankingServices& e, TkxPageFrame& frame);
void promote_context_query_choice(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
