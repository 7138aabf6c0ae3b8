#pragma once
// The forced visible top: a candidate a lookup pass decided must show first
// for this composition (a head an incremental LM prefix chose, the row kept
// after a removal). On the first page it, or an entry of the page that
// extends it, goes to the top; after an incremental LM prefix the forced top
// itself stays second.
#include <cstdint>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The first row of m_candidates with the forced top's text and comment, or -1.
std::int32_t forced_visible_top_list_index(const TkxPageServices& e);
// The candidate at page index i reads further than the forced partial top:
// a longer exact head, or a full-length complete that starts with it.
bool extends_forced_visible_top(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int32_t i);
void place_forced_visible_top(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
