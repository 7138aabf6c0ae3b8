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
// It is made from the record of a pass's reach (a road's or the page's
// long-pool step's) and holds no engine state of its own and converts from
// none. Every part it shows is read-only; the searches' writes go through the
// named operations below (their own records, the debug capture, a debug
// note, the lookup's memos). What it offers is this header's list, which
// grows only by a reviewed change. It is a score of references, made for each
// call: hand it on by const reference.
#include <string>
#include <string_view>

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
#include "engine/core/kx_engine_pass_reach.h"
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
  // The services of the parts reach names (attached; its engine outlives them).
  explicit TkxLongSearchServices(const TkxPassReach& reach);

  // --- What a search reads ---------------------------------------------------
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
  // The long search's runtime records (written through search_records).
  const TkxLongSearchRuntime& long_search;
  // The debug capture's switches and records (written through debug_capture).
  const TkxDebugCaptureState& debug;
  // The last lookup's facts (the searches add their notes through
  // note_lookup_debug).
  const TkxLastLookupState& last_lookup;
  // The engine's candidate list, the page's own while a page is assembled
  // (working_list; its per-row paths the path memory keeps).
  const TkxCandidateList& list;
  const TkxVisibleCacheState& visible;
  const TkxPagingState& paging;
  const TkxLeftContextState& left_context;
  const TkxConfirmedState& confirmed;
  const TkxLookupCacheState& lookup_caches;

  // --- What a search writes --------------------------------------------------
  // The searches' own slots: the long search's runtime records (the chains,
  // the complete pool, the retained edges, the pool the page re-picks from),
  // and the debug capture's records.
  TkxLongSearchRuntime& search_records() const;
  TkxDebugCaptureState& debug_capture() const;
  // The lookup's memos, which the searches' cached questions fill.
  TkxLookupCacheState& lookup_memos() const;
  // Text added to the last lookup's extra debug note
  // (m_last_lookup_debug_extra) as it is.
  void note_lookup_debug(std::u16string_view text) const;

  // The candidate was made at run time from the common patterns, or as a
  // reduplication (is_runtime_pattern_candidate, is_runtime_redup_candidate).
  bool is_runtime_pattern(const TkxCandidate& candidate) const;
  bool is_runtime_redup(const TkxCandidate& candidate) const;
  // Marks the exact edges of the path as on the final path in the debug
  // capture of the beam (mark_debug_exact_edge_path).
  void mark_exact_edge_path(const std::u16string& segment_path) const;

 private:
  // The parts behind the services; its engine answers the questions above.
  TkxPassReach m_reach;
};

}  // namespace kx
