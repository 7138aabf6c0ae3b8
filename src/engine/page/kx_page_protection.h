#pragma once
// The protected candidates of the page and the passes built on them: the
// exact full entries of the key brought to the front of m_candidates, the
// clean-up every entry taken onto the page gets, the page's drop of entries
// the backing tests reject, and its de-duplication.
#include <cstdint>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// A complete candidate the page keeps and front-loads: a literal user word of
// a literal-user lookup, a fuzzy full-length user or weighted word with fuzzy
// rules on, or the text of an exact full entry of the key.
bool is_protected_page_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// A partial of a key typed with three or more apostrophe pieces whose head
// reads the pieces it covers: an entry of their joined key, or each character
// a reading of its piece.
bool is_backed_apostrophe_head_partial(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
// Collects the exact full entries of the key and rebuilds m_candidates:
// protected candidates first, then the exact entries not yet there, then the
// rest; the segment paths go with their candidates.
void front_load_exact_full_candidates(const TkxPageServices& e, TkxPageFrame& frame);
// Trailing letters of a candidate without comment become its comment; a
// partial shows as cdk_default, a short pair text as cdk_lm_compound.
void normalize_page_candidate(const TkxPageServices& e, TkxPageFrame& frame, TkxCandidate& c);
// Drops page entries the backing tests reject, unless protected or a backed
// apostrophe head partial.
void drop_unsupported_page_candidates(const TkxPageServices& e, TkxPageFrame& frame);
// Drops later page entries with the displayed text and normalised comment of
// an earlier one; an entry without text stays.
void dedupe_page_candidates(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
