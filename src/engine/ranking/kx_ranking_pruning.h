#pragma once
// Pruning stages of the display: candidates the user penalised for the key
// (base entries excepted), candidates that ignore the syllable boundaries
// typed with apostrophes, and partials that look composed rather than looked
// up (with a cap of 256 one-character partials). Each compacts the list in
// order, carrying the segment paths with the rows.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void drop_penalized_non_base_candidates(const TkxRankingServices& e, TkxPageFrame& frame);
void drop_apostrophe_boundary_violations(const TkxRankingServices& e, TkxPageFrame& frame);
void prune_unbacked_partial_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

// A head text followed by a run of ASCII letters splits into the two
// (trimmed); false for a text of letters only or without trailing letters.
bool split_ascii_letter_tail(const std::u16string& text, std::u16string& head, std::u16string& letters);

}  // namespace kx
