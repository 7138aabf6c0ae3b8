// Candidate refresh driver and the lookup behind it. Until they are in place
// a refresh leaves the list empty.
#include "engine/core/kx_engine_ops.h"

namespace kx {

void refresh_candidates(TkxEngineState& e) { build_candidates_core(e); }

void build_candidates_core(TkxEngineState& e) {
  e.m_candidates.clear();
  e.m_page_index = 0;
  e.m_selected_index = 0;
}

}  // namespace kx
