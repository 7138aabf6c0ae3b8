#pragma once
// Rows of the lookup's list, and page entries that stand in it, each with its
// segment path.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx::testing {

// A row of the lookup's list with its segment path.
inline void add_list_row(TkxEngineState& e, const TkxCandidate& c, const std::u16string& path = {}) {
  e.candidates.m_candidates.push_back(c);
  e.segment_paths.m_candidate_segment_paths.push_back(path);
}

// A page entry that stands in the lookup's list as its next row, with its
// segment path.
inline void add_page_row(TkxEngineState& e, TkxPageFrame& frame, const TkxCandidate& c,
                         const std::u16string& path = {}) {
  frame.page.push_back(c);
  frame.page_sources.push_back(static_cast<std::int32_t>(e.candidates.m_candidates.size()));
  add_list_row(e, c, path);
}

}  // namespace kx::testing
