#include "engine/core/kx_engine_long_search_services.h"

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

TkxLongSearchServices::TkxLongSearchServices(TkxEngineState& e)
    : reading(e),
      paths(e),
      evidence(e),
      learned(e),
      rank(e),
      provider(e.dictionary.m_dictionary.get()),
      mode(e.settings.m_config),
      models(e.models),
      budget(e.search_budget),
      long_search(e.long_search),
      debug(e.debug),
      last_lookup(e.last_lookup),
      list(e.candidates.working_list()),
      visible(e.visible),
      paging(e.paging),
      left_context(e.left_context),
      confirmed(e.confirmed),
      lookup_caches(e.lookup_caches),
      m_engine(&e) {}

bool TkxLongSearchServices::is_runtime_pattern(const TkxCandidate& candidate) const {
  return is_runtime_pattern_candidate(*m_engine, candidate);
}

bool TkxLongSearchServices::is_runtime_redup(const TkxCandidate& candidate) const {
  return is_runtime_redup_candidate(*m_engine, candidate);
}

void TkxLongSearchServices::mark_exact_edge_path(const std::u16string& segment_path) const {
  mark_debug_exact_edge_path(*m_engine, segment_path);
}

}  // namespace kx
