#pragma once
// First-page placements after the visible re-rankers: the query's fixed top
// text goes first, each whole-key reading and the split-syllable word of a
// single typed syllable get a slot at the end of the page. Each places its
// candidate on the page and, when the long pool matches, in the pool too.
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The first complete row whose text is exactly the fixed top text goes to
// position 0; sets the frame's page-changed flag when it does.
void place_fixed_top_text(const TkxPageServices& e, TkxPageFrame& frame);
// Every whole-key reading absent from the page takes the last slot (a
// reading missing from m_candidates is appended there first).
void keep_whole_key_readings_visible(const TkxPageServices& e, TkxPageFrame& frame);
// The split-syllable word of the composition, when it is a single full
// syllable and nothing was confirmed, takes the last slot.
void keep_split_syllable_word_visible(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
