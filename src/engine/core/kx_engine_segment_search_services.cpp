/*
 * Answers each question by going through the handle's engine pointer, so an unattached handle must
 * not be asked. The state getters return references into the engine's own parts: nothing is
 * copied, and a reference stays good only as long as the engine does. Being const protects the
 * handle, not the engine, which is why four of the getters can hand out parts for the search to
 * write to. The path questions pass the same engine on to free functions, which do the scoring and
 * remembering.
 */
#include "engine/core/kx_engine_segment_search_services.h"

#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

// A borrowed pointer: the engine's smart pointer keeps ownership, so callers must not delete it or
// keep it past a change of dictionary.
TkxDictionaryProvider* TkxSegmentSearchServices::provider() const { return m_engine->dictionary.m_dictionary.get(); }

const TkxEngineConfig& TkxSegmentSearchServices::mode() const { return m_engine->settings.m_config; }

const std::u16string& TkxSegmentSearchServices::composition() const { return m_engine->composition.m_composition_text; }

bool TkxSegmentSearchServices::built_incrementally() const {
  return m_engine->composition.m_composition_built_incrementally;
}

const TkxSearchBudgetState& TkxSegmentSearchServices::budget() const { return m_engine->search_budget; }

const TkxSessionMemoryState& TkxSegmentSearchServices::session() const { return m_engine->session; }

const TkxLeftContextState& TkxSegmentSearchServices::left_context() const { return m_engine->left_context; }

const TkxConfirmedState& TkxSegmentSearchServices::confirmed() const { return m_engine->confirmed; }

TkxLastLookupState& TkxSegmentSearchServices::last_lookup() const { return m_engine->last_lookup; }

TkxDebugCaptureState& TkxSegmentSearchServices::debug() const { return m_engine->debug; }

TkxSegmentPathState& TkxSegmentSearchServices::segment_paths() const { return m_engine->segment_paths; }

TkxLookupCacheState& TkxSegmentSearchServices::lookup_caches() const { return m_engine->lookup_caches; }

std::int32_t TkxSegmentSearchServices::last_ranked_path_continuation_bonus(const std::u16string& path) const {
  // The kx:: is needed here: inside the class the bare name finds this member first and hides the
  // free function, so the call with the engine as an extra argument would not compile.
  return kx::last_ranked_path_continuation_bonus(*m_engine, path);
}

void TkxSegmentSearchServices::remember_path_query_prefix(const std::u16string& path,
                                                          const std::u16string& query) const {
  kx::remember_path_query_prefix(*m_engine, path, query);
}

std::int32_t TkxSegmentSearchServices::query_path_prefix_choice_bonus(const std::u16string& query,
                                                                      const std::u16string& path) const {
  return session_query_path_prefix_choice_bonus(*m_engine, query, path);
}

std::int32_t TkxSegmentSearchServices::query_path_prefix_penalty(const std::u16string& query,
                                                                 const std::u16string& path) const {
  return session_query_path_prefix_penalty(*m_engine, query, path);
}

std::int32_t TkxSegmentSearchServices::learned_path_prefix_bonus(const std::u16string& path) const {
  return kx::learned_path_prefix_bonus(*m_engine, path);
}

}  // namespace kx
