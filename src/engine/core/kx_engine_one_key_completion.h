#pragma once
// One-key completion, as the key handler, the refresh driver and the commit
// call it.
#include <string>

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

  // The proposal and its debug copies; the capture switch stays.
  void clear() {
    m_one_key_completion = {};
    m_repaired_completion_query_key.clear();
    m_debug_lexical_one_key_completion = {};
    m_debug_long_one_key_completion_pool.clear();
    m_one_key_completion_query_prefix.clear();
    m_one_key_completion_score = kx_no_score;
  }
  void clear_feedback_origin() { m_completion_feedback_origin_prefix.clear(); }
  void on_reset() {
    clear();
    clear_feedback_origin();
  }
};

// True when a custom phrase of the typed key is now the completion.
bool try_custom_phrase_completion(TkxEngineState& e);
// The completion key with Shift: a leading word of the completion, or all of it.
bool handle_one_key_completion_key(TkxEngineState& e);
// Commits the shown completion; false when none is shown.
bool accept_one_key_completion(TkxEngineState& e);
// Feedback that a shown completion was taken.
void record_completion_accept_feedback(TkxEngineState& e, const std::u16string& key, const std::u16string& text);
// The proposal get_one_key_completion returns, before script conversion.
TkxOneKeyCompletion compute_one_key_completion(TkxEngineState& e);

// Recomputes the completion for the current composition.
void refresh_one_key_completion(TkxEngineState& e);

}  // namespace kx
