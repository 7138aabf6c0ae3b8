#pragma once
// The window of the current page cut from m_candidates and filled with the
// admitted entries, each text once; and what the page leaves behind when it
// is done: the last ranked top path and the pool's first entries.
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// On a one-syllable key (by the frame or the lookup) the lower-cased trimmed
// texts of the complete rows, cleaned for the page; a partial with one of
// them as its text shows once, as the complete one. Empty otherwise.
TkxStringMap<bool> one_syllable_complete_texts(const TkxPageServices& e, TkxPageFrame& frame);

// The window starts at page index x page size, moved back on a later page of
// a repeated-initial key; entries are taken from there while admitted, one
// per lower-cased trimmed text, and on a one-syllable key no partial whose
// text is also a complete candidate.
void fill_page_window(const TkxPageServices& e, TkxPageFrame& frame);

// A complete full-length top whose row has a path of several segments
// becomes the last ranked top path of the key; a changed page writes its
// first two entries into the pool when the pool matches.
void write_back_page_top(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
