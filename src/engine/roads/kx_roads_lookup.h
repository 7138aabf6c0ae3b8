#pragma once
// The lookup behind the refresh driver: one build context per lookup, the
// cascade, then the steps that close every lookup whichever path ended it.
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// Fills m_candidates for the current composition.
void build_candidates_core(TkxEngineState& e);

}  // namespace kx
