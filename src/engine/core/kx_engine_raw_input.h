#pragma once
// Raw input: the typed letters as an English candidate. set_raw_input_selected
// and arbitrate_raw_input_candidate are in kx_engine_ops.h.
#include "engine/core/kx_engine_state.h"

namespace kx {

// Remembers that the user committed the typed letters as they stand.
void remember_raw_input_choice(TkxEngineState& e);

}  // namespace kx
