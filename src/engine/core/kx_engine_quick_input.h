#pragma once
// Quick input in the engine: the refresh road that turns a composition into
// a ready-made page of symbols, numbers, dates or address completions
// instead of a pinyin lookup. The address rules are in
// kx_engine_address_input.h.
#include "engine/core/kx_engine_address_input.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// True when the quick-input page now replaces the lookup.
bool refresh_quick_input_candidates(TkxEngineState& e);

}  // namespace kx
