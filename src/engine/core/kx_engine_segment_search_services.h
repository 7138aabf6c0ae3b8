#pragma once
// What the segment-candidate builder and its whole-composition path search
// (src/engine/sorting; the lattice's evidence view) read of the engine: the
// provider, the mode, the composition and how it was built, the search budget,
// the session memories, the left context and the confirmed text; the parts
// they write (the last lookup's notes, the debug capture, the segment paths,
// the lookup memos); the reading of keys and texts, the path evidence, the
// path memory and the ranking services; and the learned bonuses of a path's
// prefixes under a query. It reaches nothing else of the engine.
//
// The builder's context holds one, made from the engine of its build context
// before it is used; a default one is attached to no engine and must not be
// asked.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxSegmentSearchServices : public TkxEngineHandle {
 public:
  using TkxEngineHandle::TkxEngineHandle;

  // --- Handles ----------------------------------------------------------------
  TkxKeyReading reading() const { return TkxKeyReading(*m_engine); }
  TkxPathEvidence path_evidence() const { return TkxPathEvidence(*m_engine); }
  TkxSegmentPathMemory path_memory() const { return TkxSegmentPathMemory(*m_engine); }
  TkxRankingServices ranking() const { return TkxPassReach(*m_engine).ranking_services(); }

  // --- What it reads ------------------------------------------------------------
  // Null while no dictionary is attached.
  TkxDictionaryProvider* provider() const;
  const TkxEngineConfig& mode() const;
  const std::u16string& composition() const;
  // The composition was built by extending the one before.
  bool built_incrementally() const;
  const TkxSearchBudgetState& budget() const;
  const TkxSessionMemoryState& session() const;
  const TkxLeftContextState& left_context() const;
  const TkxConfirmedState& confirmed() const;

  // --- What it writes -------------------------------------------------------------
  // The last lookup's facts; the search writes its debug note to it.
  TkxLastLookupState& last_lookup() const;
  TkxDebugCaptureState& debug() const;
  TkxSegmentPathState& segment_paths() const;
  TkxLookupCacheState& lookup_caches() const;

  // --- Paths (kx_engine_context_bonuses.h, kx_engine_session_bonuses.h,
  // kx_engine_segment_paths.h) -------------------------------------------------------
  std::int32_t last_ranked_path_continuation_bonus(const std::u16string& path) const;
  void remember_path_query_prefix(const std::u16string& path, const std::u16string& query) const;
  std::int32_t query_path_prefix_choice_bonus(const std::u16string& query, const std::u16string& path) const;
  std::int32_t query_path_prefix_penalty(const std::u16string& query, const std::u16string& path) const;
  std::int32_t learned_path_prefix_bonus(const std::u16string& path) const;
};

}  // namespace kx
