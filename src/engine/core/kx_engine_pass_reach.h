#pragma once
// What a lookup's passes may reach of the engine: one pointer to each part of
// the state a pass reads or writes, and the engine's handles made on demand.
// The roads make one from the state for every lookup (TkxPassReach(e)) and
// the build context holds it (kx_kit_build_context.h); a pass reaches the
// engine only through the context's accessors and the handle makers, which
// read this record. The record names the parts, never the whole state: a
// part that is not here (the raw input, the Wubi state, the pending commit,
// the pass states) is out of a pass's reach. The whole state behind it is
// kept for the handles (made here, in core) and for the roads alone
// (TkxRoadStateAccess, kx_roads_state.h), which this header does not define.
//
// This header includes the parts' own headers and never the whole state
// (kx_engine_state.h); the check of the engine-state users holds it to that.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_long_search_records.h"

namespace kx {

class TkxKeyReading;
class TkxPathEvidence;
class TkxSegmentPathMemory;
class TkxLearnedEvidence;
class TkxRankEvidence;
class TkxRankingServices;
class TkxPageServices;
class TkxSegmentSearchServices;
class TkxTextBonuses;

class TkxPassReach {
 public:
  // Reaches nothing (attached() is false); every accessor needs an engine.
  TkxPassReach() = default;
  // The parts of e, which outlives the record.
  explicit TkxPassReach(TkxEngineState& e);

  bool attached() const { return m_state != nullptr; }

  // --- The parts, one pointer each (the configuration and the models read-only).
  TkxDictionaryAttachment* dictionary = nullptr;
  const TkxEngineSettings* settings = nullptr;
  const TkxModelAttachment* models = nullptr;
  TkxCandidateState* candidates = nullptr;
  TkxLastLookupState* last_lookup = nullptr;
  TkxLongSearchRuntime* long_search = nullptr;
  TkxSegmentPathState* segment_paths = nullptr;
  TkxCompositionState* composition = nullptr;
  TkxShortQueryMemos* short_query = nullptr;
  TkxConfirmedState* confirmed = nullptr;
  TkxPagingState* paging = nullptr;
  TkxLeftContextState* left_context = nullptr;
  TkxSessionMemoryState* session = nullptr;
  TkxSearchBudgetState* search_budget = nullptr;
  TkxLookupCacheState* lookup_caches = nullptr;
  TkxVisibleCacheState* visible = nullptr;
  TkxDebugCaptureState* debug = nullptr;
  TkxShortPhraseState* short_phrase = nullptr;

  // --- The engine's handles, each made of the engine behind the record as the
  // handle's own constructor makes it (kx_engine_<handle>.h).
  TkxKeyReading key_reading() const;
  TkxPathEvidence path_evidence() const;
  TkxSegmentPathMemory segment_path_memory() const;
  TkxLearnedEvidence learned_evidence() const;
  TkxRankEvidence rank_evidence() const;
  TkxRankingServices ranking_services() const;
  TkxPageServices page_services() const;
  TkxSegmentSearchServices segment_search_services() const;
  TkxTextBonuses text_bonuses() const;

 private:
  friend struct TkxRoadStateAccess;  // kx_roads_state.h
  // The services made of the record ask their questions of the engine behind
  // it (core's functions of the engine), and show a pass only the parts.
  friend class TkxRankingServices;
  friend class TkxPageServices;
  friend class TkxLongSearchServices;
  friend class TkxCompletionParts;
  TkxEngineState* m_state = nullptr;
};

}  // namespace kx
