#pragma once
// The first page's top gives way to the best full-length exact dictionary
// word among the next eight entries when the user has no history with it,
// or when it is a weak word with a character of chemical and medical terms.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Some character of the text is one of the sixteen technical-term characters.
bool has_technical_term_char(const std::u16string& text);

// The page's top stays: no full-length complete top, or an exact word no
// challenger outranks as a technical term, or a word with history.
bool is_acceptable_exact_top(const TkxPageServices& e, TkxPageFrame& frame);
// A challenger's rank: its exact weight, raised by its choice history unless
// it is itself a weak technical word; false when it is no full-length exact
// word.
bool exact_challenger_score(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int64_t& score);
void promote_preferred_exact_over_top(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
