#pragma once
// The state of one engine. TkxEngine (kx_engine_intf.h) owns one
// TkxEngineState; every operation behind it is a free function over this
// state, grouped in files by topic. The state is a composition of parts, each
// declared by the unit that owns it in that unit's header and reached by name:
// e.pending_commit.m_pending_commit_text. Every field keeps its m_ name.
//
// A part says which events empty which of its fields through its own member
// functions: on_new_lookup, on_reset, on_dictionary_change,
// on_user_data_change, on_end_document (a part without one survives that
// event). notify_parts calls the handler of every part that has one; the
// engine's clearing operations are built on it, so a field added to a part
// is cleared with the part's own rule and no list elsewhere needs an edit.
//
// Ownership: the state owns its providers, the document context model and
// every map and list; the character LM and the repair model are shared
// references; the Wubi table belongs to the process-wide registry.
//
// Maps and queues start empty. The operations that insert into them apply the
// bounds (session memories, lookup caches). Composite keys join their parts
// with control characters that never occur in typed text (U+0001 between
// parts, U+0003 between the segments of a path).
#include <cstdint>
#include <tuple>

#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_raw_input.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_wubi.h"
#include "engine/core/kx_long_search_records.h"

namespace kx {

struct TkxEngineState {
  TkxEngineSettings settings;
  TkxDictionaryAttachment dictionary;
  TkxModelAttachment models;
  TkxLocalRepairMemo local_repair;
  TkxCompositionState composition;
  TkxWubiState wubi;
  TkxRawInputState raw_input;
  TkxCandidateState candidates;
  TkxPagingState paging;
  TkxVisibleCacheState visible;
  TkxOneKeyCompletionState completion;
  TkxShortPhraseState short_phrase;
  TkxLeftContextState left_context;
  TkxSessionMemoryState session;
  TkxLookupCacheState lookup_caches;
  TkxLookupKeyCaches lookup_key;
  TkxSegmentPathState segment_paths;
  TkxShortQueryMemos short_query;
  TkxPendingCommitState pending_commit;
  TkxConfirmedState confirmed;
  TkxLastLookupState last_lookup;
  TkxLongSearchRuntime long_search;
  TkxDebugCaptureState debug;
  TkxSearchBudgetState search_budget;
  TkxQuickInputState m_quick_input;
  TkxDeferredPageState deferred_page;
  // The lookup and page assembly the engine was made with (never null).
  std::shared_ptr<IkxCandidatePipeline> pipeline;
  // What the pipeline's passes keep across keys for this engine, made by the
  // pipeline with the engine (null when its passes keep nothing).
  std::unique_ptr<IkxPassStates> pass_states;

  TkxEngineState() = default;
  TkxEngineState(const TkxEngineState&) = delete;
  TkxEngineState& operator=(const TkxEngineState&) = delete;

  // Calls visit(part) for every part, in declaration order.
  template <class F>
  void for_each_part(F&& visit) {
    auto parts =
        std::tie(settings, dictionary, models, local_repair, composition, wubi, raw_input, candidates, paging, visible,
                 completion, short_phrase, left_context, session, lookup_caches, lookup_key, segment_paths, short_query,
                 pending_commit, confirmed, last_lookup, long_search, debug, search_budget, deferred_page);
    std::apply([&](auto&... p) { (visit(p), ...); }, parts);
  }
};

// Calls the part's handler of the event, when it declares one (the events:
// TkxStateEvent, kx_engine_pipeline_intf.h).
template <class Part>
void notify_part(Part& part, TkxStateEvent event) {
  switch (event) {
    case TkxStateEvent::new_lookup:
      if constexpr (requires { part.on_new_lookup(); }) part.on_new_lookup();
      break;
    case TkxStateEvent::reset:
      if constexpr (requires { part.on_reset(); }) part.on_reset();
      break;
    case TkxStateEvent::dictionary_change:
      if constexpr (requires { part.on_dictionary_change(); }) part.on_dictionary_change();
      break;
    case TkxStateEvent::user_data_change:
      if constexpr (requires { part.on_user_data_change(); }) part.on_user_data_change();
      break;
    case TkxStateEvent::end_document:
      if constexpr (requires { part.on_end_document(); }) part.on_end_document();
      break;
    case TkxStateEvent::char_model_change:
      if constexpr (requires { part.on_char_model_change(); }) part.on_char_model_change();
      break;
    case TkxStateEvent::repair_model_change:
      if constexpr (requires { part.on_repair_model_change(); }) part.on_repair_model_change();
      break;
  }
}

// Calls the handler of the event on every part that declares one, then tells
// the passes' states.
inline void notify_parts(TkxEngineState& e, TkxStateEvent event) {
  e.for_each_part([event](auto& part) { notify_part(part, event); });
  if (e.pass_states) e.pass_states->on_event(event);
}

// The state behind an engine, for the engine's units and for tests.
TkxEngineState& engine_state(TkxEngine& engine);
const TkxEngineState& engine_state(const TkxEngine& engine);

}  // namespace kx
