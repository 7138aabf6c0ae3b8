#pragma once
// What the long searches of a lookup (the long complete pool and its final
// ranking, src/engine/solvers) are given of the engine: the reading of keys
// and texts, the segment-path memory, the path, learned and rank evidence, the
// provider, the mode, the learned models, the search budget, the long search's
// runtime records, the debug capture, the last lookup they write their notes
// to, the engine's candidate list, and the parts of the session they read
// (the visible caches, the paging, the left context, the confirmed text, the
// lookup memos). It reaches nothing else of the engine.
//
// It converts from the state implicitly, so a caller that still holds the
// state (the page's long-pool step) passes the state where a long search takes
// these services. It is a score of references, made for each call: hand it on
// by const reference.
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_long_search_records.h"

namespace kx {

class TkxLongSearchServices {
 public:
  // The services of the engine e (implicit: see above).
  TkxLongSearchServices(TkxEngineState& e);  // NOLINT(google-explicit-constructor)

  TkxKeyReading reading;
  TkxSegmentPathMemory paths;
  TkxPathEvidence evidence;
  TkxLearnedEvidence learned;
  TkxRankEvidence rank;
  // Null while no dictionary is attached.
  TkxDictionaryProvider* provider;
  const TkxEngineConfig& mode;
  const TkxModelAttachment& models;
  const TkxSearchBudgetState& budget;
  TkxLongSearchRuntime& long_search;
  TkxDebugCaptureState& debug;
  // The last lookup's facts; the searches append their debug notes to it.
  TkxLastLookupState& last_lookup;
  // The engine's candidate list (whose per-row paths the path memory keeps).
  TkxCandidateList& list;
  const TkxVisibleCacheState& visible;
  const TkxPagingState& paging;
  const TkxLeftContextState& left_context;
  const TkxConfirmedState& confirmed;
  TkxLookupCacheState& lookup_caches;

  // The candidate was made at run time from the common patterns, or as a
  // reduplication (is_runtime_pattern_candidate, is_runtime_redup_candidate).
  bool is_runtime_pattern(const TkxCandidate& candidate) const;
  bool is_runtime_redup(const TkxCandidate& candidate) const;
  // Marks the exact edges of the path as on the final path in the debug
  // capture of the beam (mark_debug_exact_edge_path).
  void mark_exact_edge_path(const std::u16string& segment_path) const;

 private:
  TkxEngineState* m_engine;
};

}  // namespace kx
