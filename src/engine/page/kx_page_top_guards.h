#pragma once
// Guards of a short key's top: the pair-evidence top of the first page is
// remembered before the list passes and put back after them (in the list
// and on the page), the full-length exact texts of a short exact key keep
// their order, and a four-syllable key's page top goes to the four-character
// word with the strongest 2+2 pair evidence.
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

void remember_protected_pair_top(const TkxPageServices& e, TkxPageFrame& frame);
void collect_short_exact_complete_texts(const TkxPageServices& e, TkxPageFrame& frame);
void restore_short_exact_complete_order(const TkxPageServices& e, TkxPageFrame& frame);
void restore_protected_pair_top(const TkxPageServices& e, TkxPageFrame& frame);
void restore_protected_pair_top_on_page(const TkxPageServices& e, TkxPageFrame& frame);
void promote_pair_evidence_four_char_top(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
