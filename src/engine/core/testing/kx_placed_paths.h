#pragma once
// Puts a candidate's segment path into the engine state, as a lookup leaves it.
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"

namespace kx::testing {

inline void place_path(TkxEngineState& e, const TkxCandidate& c, const std::u16string& path) {
  e.segment_paths.m_current_segment_path_map[segment_path_map_key(c.text, c.comment)] = path;
}

}  // namespace kx::testing
