#pragma once
// Word-by-word repair of a long top (6 to 40 syllables): spans of 5 down to 2
// syllables whose characters a clearly heavier exact word of the same
// syllables can replace are rewritten in a copy of the top; spans its own path
// backs with a strong word stay. A strong repair goes in at row 0, a modest
// one at row 1 (an existing row of that text is moved there instead).
#include <cstdint>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void repair_top_candidate_spans(const TkxRankingServices& e, TkxPageFrame& frame);

// An entry's weight for the repair: its dictionary weight or score, 2400 more
// for a user word.
std::int32_t span_repair_entry_weight(const TkxCandidate& entry);

}  // namespace kx
