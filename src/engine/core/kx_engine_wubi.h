#pragma once
// Wubi mixed input, as the key handler and the refresh driver call it.
// get_wubi_table is in kx_engine_ops.h.
#include "engine/core/kx_engine_state.h"

namespace kx {

// True when the Wubi page now replaces the lookup.
bool refresh_wubi_candidates(TkxEngineState& e);
// True when the letter committed Wubi groups instead of being typed.
bool commit_wubi_groups(TkxEngineState& e, char16_t letter, char16_t display_letter, bool prefix);
void auto_commit_unique_wubi_code(TkxEngineState& e);
void install_wubi_page(TkxEngineState& e, const TkxCandidateList& page);

}  // namespace kx
