// Segment paths of the candidates of the current lookup.
#include "engine/core/kx_engine_ops.h"

namespace kx {

void reset_segment_path_state(TkxEngineState& e) {
  e.m_pending_commit_segment_path.clear();
  e.m_pending_commit_query_key.clear();
  e.m_candidate_segment_paths.clear();
  e.m_current_segment_path_map.clear();
  e.m_current_segment_path_score_map.clear();
  e.m_current_segment_path_query_prefix_map.clear();
}

}  // namespace kx
