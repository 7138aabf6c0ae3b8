#pragma once
// The enrichments the refresh driver adds after a lookup.
// refresh_candidates and build_candidates_core are in kx_engine_ops.h.
#include "engine/core/kx_engine_state.h"

namespace kx {

// Single characters read from a 2-3 letter key that is not a syllable.
void lookup_whole_key_readings(TkxEngineState& e);
// A single syllable read as a head syllable plus a zero-initial tail.
void add_split_syllable_partials(TkxEngineState& e);
// A two-character word spelled by a head syllable and an a/e/o tail.
void find_split_syllable_word(TkxEngineState& e);

}  // namespace kx
