#pragma once
// A key typed with three or more apostrophe pieces (xi'an'shi) fixes its
// split: the first page, and m_candidates, start with a partial whose head
// reads the pieces it covers, so the user can take the head and go on.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The display text from its start up to the letters of the first h pieces,
// the apostrophes typed kept, trimmed and lower-cased.
std::u16string display_text_head_span(const TkxPageServices& e, const TkxPinyinParseResult& pieces, std::int32_t h);
// A complete entry of the first h pieces (h from n-1 down to 2) of h
// characters, with the key of the other pieces as its comment.
bool build_apostrophe_head_partial(const TkxPageServices& e, const TkxPinyinParseResult& pieces, TkxCandidate& out);
void ensure_apostrophe_split_top(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
