#pragma once
// What the one-key completion (src/engine/completion) reads and writes of the
// engine: the parts its refresh, computation, acceptance and repair projection
// touch (the proposal's own state, the composition and its Wubi and raw
// input, the candidates, the paging and the visible page, the left context
// and the confirmed text, the pending commit, the local repair and the
// short-phrase reading, the session memories, the attachments and the
// settings, the last lookup), under the names the state gives them, and the
// engine's operations it asks for (clearing the proposal, the custom-phrase,
// Wubi and address sources, the pending commit, the visible page's size and
// freshness, the reading of keys and texts, segment paths and the character
// model's scores). It reaches nothing else of the engine: the completion
// never sees the whole state.
//
// It is made from the record of a pass's reach (the pipeline's completion
// hooks make it of the engine they run on), holds no engine state of its own
// and converts from none. Unlike the ranking and page services its parts are
// still handed out writable under the state's names: the completion's writes
// have not yet moved to named operations. It is a few dozen references: hand
// it on by const reference.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_path_evidence.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_raw_input.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_path_memory.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_quick_input.h"

namespace kx {

class TkxCompletionParts {
 public:
  // The parts of the engine behind reach (attached; the engine outlives them).
  explicit TkxCompletionParts(const TkxPassReach& reach);

  TkxEngineSettings& settings;
  TkxDictionaryAttachment& dictionary;
  TkxModelAttachment& models;
  TkxLocalRepairMemo& local_repair;
  TkxCompositionState& composition;
  TkxWubiState& wubi;
  TkxRawInputState& raw_input;
  TkxCandidateState& candidates;
  TkxPagingState& paging;
  TkxVisibleCacheState& visible;
  // The proposal, its sources' memories and its requests.
  TkxOneKeyCompletionState& completion;
  TkxShortPhraseState& short_phrase;
  TkxLeftContextState& left_context;
  TkxSessionMemoryState& session;
  TkxPendingCommitState& pending_commit;
  TkxConfirmedState& confirmed;
  TkxLastLookupState& last_lookup;
  TkxQuickInputState& m_quick_input;

  // The reading of keys and texts, the path evidence and the path memory of
  // the engine (kx_engine_key_reading.h, _path_evidence.h,
  // _segment_path_memory.h).
  TkxKeyReading reading() const;
  TkxPathEvidence path_evidence() const;
  TkxSegmentPathMemory path_memory() const;

  // --- The proposal (kx_engine_one_key_completion.h) -------------------------
  void clear_one_key_completion() const;
  bool try_custom_phrase_completion() const;
  void record_completion_accept_feedback(const std::u16string& key, const std::u16string& text) const;
  bool completion_matches_first_page_top(const TkxOneKeyCompletion& completion) const;
  // The Wubi and address sources (kx_engine_wubi.h, kx_engine_address_input.h).
  bool refresh_wubi_completion() const;
  bool refresh_address_completion() const;
  // The pending commit (kx_engine_pending_commit.h).
  void set_pending_commit(const TkxPendingCommitArgs& args) const;

  // --- The page and the document (kx_engine_text_units.h,
  // kx_engine_candidates.h, kx_engine_left_context.h) -------------------------
  std::int32_t effective_page_size() const;
  bool visible_cache_matches(std::int32_t page_size) const;
  std::u16string one_key_completion_left_context() const;

  // --- Keys, texts and paths (kx_engine_lookup_key.h, kx_engine_text_units.h,
  // kx_engine_segment_paths.h, kx_engine_segment_path_ranking.h,
  // kx_engine_lookup_caches.h) ------------------------------------------------
  TkxPinyinParseResult split_query_syllables(const std::u16string& key, bool prefer_zero_initial) const;
  std::int32_t count_text_units(const std::u16string& text) const;
  std::u16string get_candidate_segment_path(const TkxCandidate& candidate, std::int32_t index) const;
  void remember_candidate_segment_path(const std::u16string& text, const std::u16string& comment,
                                       const std::u16string& path, std::int32_t score) const;
  std::u16string resolve_short_phrase_tab_text(const std::u16string& text) const;
  std::u16string resolve_short_phrase_tab_second(const std::u16string& text, std::u16string& path) const;
  bool get_char_lm_scores_cached(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                                 const std::u16string& context) const;

 private:
  // The parts behind the parts above; its engine answers the operations.
  TkxPassReach m_reach;
};

}  // namespace kx
