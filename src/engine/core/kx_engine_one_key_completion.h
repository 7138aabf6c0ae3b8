#pragma once
// One-key completion: the proposal state the engine keeps, its clearing, the
// custom-phrase source, and the entry points the key handler, the refresh
// driver, the commit and the host call. The sources and their choice are the
// completion passes (src/engine/completion), reached through the pipeline.
#include <string>
#include <utility>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The one-key completion offered for the composition and what the debug tools
// read about it.
struct TkxOneKeyCompletionState {
  TkxOneKeyCompletion m_one_key_completion;
  TkxOneKeyCompletion m_debug_lexical_one_key_completion;
  TkxOneKeyCompletionList m_debug_long_one_key_completion_pool;
  bool m_debug_capture_long_one_key_completion_pool = false;
  std::u16string m_one_key_completion_query_prefix;
  std::int32_t m_one_key_completion_score = kx_no_score;
  std::u16string m_repaired_completion_query_key;
  double m_debug_typed_share = 0.0;
  std::u16string m_completion_feedback_origin_prefix;
  bool m_exact_tail_completion_checked = false;
  // The proposal as last shown through the final repair projection, and what
  // it was made for.
  TkxOneKeyCompletion m_tab_projection_shown;
  std::u16string m_tab_projection_query;
  std::u16string m_tab_projection_document;
  std::u16string m_tab_projection_raw_text;
  std::u16string m_tab_projection_raw_path;
  // The pending neural completion request.
  TkxLongNeuralCompletionRequest m_long_neural_completion_request;
  bool m_has_long_neural_completion_request = false;
  bool m_long_neural_completion_prefix_locked = false;
  // The rerank request and the pool its indices name.
  TkxOneKeyRerankRequest m_one_key_rerank_request;
  TkxOneKeyCompletionList m_one_key_rerank_pool;
  bool m_has_one_key_rerank_request = false;

  // The proposal and everything derived from it; the feedback origin stays
  // (the carried proposal and the tab bases are the completion passes' own,
  // TkxTabBaseMemory, and stay too).
  void clear() {
    m_repaired_completion_query_key.clear();
    m_tab_projection_shown = {};
    m_tab_projection_query.clear();
    m_tab_projection_document.clear();
    m_tab_projection_raw_text.clear();
    m_tab_projection_raw_path.clear();
    m_one_key_completion = {};
    m_debug_lexical_one_key_completion = {};
    m_debug_long_one_key_completion_pool.clear();
    m_one_key_completion_query_prefix.clear();
    m_one_key_completion_score = kx_no_score;
    m_exact_tail_completion_checked = false;
    m_long_neural_completion_request = {};
    m_has_long_neural_completion_request = false;
    m_long_neural_completion_prefix_locked = false;
    m_one_key_rerank_request = {};
    m_one_key_rerank_pool.clear();
    m_has_one_key_rerank_request = false;
  }
  void clear_feedback_origin() { m_completion_feedback_origin_prefix.clear(); }
  // Offers the proposal for the query prefix with its score.
  template <class TProposal>
  void offer(TProposal&& proposal, const std::u16string& query_prefix, std::int32_t score) {
    m_one_key_completion = std::forward<TProposal>(proposal);
    m_one_key_completion_query_prefix = query_prefix;
    m_one_key_completion_score = score;
  }
  void on_reset() {
    clear();
    clear_feedback_origin();
  }
};

// Source sets of the proposal.
bool is_lexical_completion_source(TkxOneKeyCompletionSource source);        // base exact, transition
bool is_long_completion_source(TkxOneKeyCompletionSource source);           // long transition, long neural
bool is_carried_completion_source(TkxOneKeyCompletionSource source);        // long neural, typed memory, syllable
bool is_direct_commit_completion_source(TkxOneKeyCompletionSource source);  // custom phrase, Wubi, address

void clear_one_key_completion(TkxEngineState& e);
// True when a custom phrase of the typed key is now the completion.
bool try_custom_phrase_completion(TkxEngineState& e);
// The completion key with Shift: a leading word of the completion, or all of it.
bool handle_one_key_completion_key(TkxEngineState& e);
// Commits the shown completion; false when none is shown.
bool accept_one_key_completion(TkxEngineState& e);
// Feedback that a commit whose key extends a rejected prefix took that
// completion after all; clears the origin in every case.
void record_completion_accept_feedback(TkxEngineState& e, const std::u16string& key, const std::u16string& text);
// The proposal get_one_key_completion returns, before script conversion.
TkxOneKeyCompletion compute_one_key_completion(TkxEngineState& e);
// True when the proposal only repeats the complete top of the first page.
bool completion_matches_first_page_top(const TkxEngineState& e, const TkxOneKeyCompletion& completion);

// Recomputes the completion for the current composition.
void refresh_one_key_completion(TkxEngineState& e);

}  // namespace kx
