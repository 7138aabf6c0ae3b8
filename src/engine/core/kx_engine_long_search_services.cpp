/*
 * Binds what a long search works with from one TkxPassReach in the constructor. The methods go
 * back through m_reach to hand out mutable search records, debug capture and memos, or to pass the
 * whole engine state to free functions.
 */
#include "engine/core/kx_engine_long_search_services.h"

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

// The pointers of reach are dereferenced without a test, so those used here must be set
// beforehand. provider is taken with get(), which leaves ownership with the dictionary state.
TkxLongSearchServices::TkxLongSearchServices(const TkxPassReach& reach)
    : reading(reach.key_reading()),
      paths(reach.segment_path_memory()),
      evidence(reach.path_evidence()),
      learned(reach.learned_evidence()),
      rank(reach.rank_evidence()),
      provider(reach.dictionary->m_dictionary.get()),
      mode(reach.settings->m_config),
      models(*reach.models),
      budget(*reach.search_budget),
      long_search(*reach.long_search),
      debug(*reach.debug),
      last_lookup(*reach.last_lookup),
      list(reach.candidates->working_list()),
      visible(*reach.visible),
      paging(*reach.paging),
      left_context(*reach.left_context),
      confirmed(*reach.confirmed),
      lookup_caches(*reach.lookup_caches),
      m_reach(reach) {}

TkxLongSearchRuntime& TkxLongSearchServices::search_records() const { return *m_reach.long_search; }

TkxDebugCaptureState& TkxLongSearchServices::debug_capture() const { return *m_reach.debug; }

TkxLookupCacheState& TkxLongSearchServices::lookup_memos() const { return *m_reach.lookup_caches; }

// Appends, so the notes of successive calls build up in call order. The method can be const
// because the write goes through a pointer held in m_reach.
void TkxLongSearchServices::note_lookup_debug(std::u16string_view text) const {
  m_reach.last_lookup->m_last_lookup_debug_extra += text;
}

// Needs m_state to be set, as the two methods below do.
bool TkxLongSearchServices::is_runtime_pattern(const TkxCandidate& candidate) const {
  return is_runtime_pattern_candidate(*m_reach.m_state, candidate);
}

bool TkxLongSearchServices::is_runtime_redup(const TkxCandidate& candidate) const {
  return is_runtime_redup_candidate(*m_reach.m_state, candidate);
}

void TkxLongSearchServices::mark_exact_edge_path(const std::u16string& segment_path) const {
  mark_debug_exact_edge_path(*m_reach.m_state, segment_path);
}

}  // namespace kx
