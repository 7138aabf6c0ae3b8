#pragma once
// Commit finalisation and learning: commit_text hands the pending commit out
// and learns from it.
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The confirmed prefix of the composition and the last commits.
struct TkxConfirmedState {
  std::u16string m_confirmed_text;
  bool m_confirmed_explicit_choice = false;
  std::vector<TkxConfirmedSegment> m_confirmed_segments;  // oldest first
  std::u16string m_recent_partial_prefix_text;
  std::u16string m_prev_committed_text;
  std::u16string m_prev_committed_pinyin;
  std::u16string m_last_committed_text;
  std::u16string m_last_committed_pinyin;
  std::u16string m_last_debug_commit_segment_path;

  void on_reset() {
    m_confirmed_text.clear();
    m_confirmed_explicit_choice = false;
    m_confirmed_segments.clear();
  }
  void on_new_lookup() { m_recent_partial_prefix_text.clear(); }
};

// False and an empty text when no commit is pending; the text is converted
// for dv_traditional.
bool commit_text(TkxEngineState& e, std::u16string& out_text);
// The work behind commit_text, without the script conversion.
bool finalize_pending_commit(TkxEngineState& e, std::u16string& out_text);
// Feeds the typed-run memory with a committed text.
void learn_typed_runs(TkxEngineState& e, const std::u16string& text);
// Extends the session's left text and the left context by a committed text.
void append_committed_left_context(TkxEngineState& e, const std::u16string& text);
// Whether two short commits in a row may be learned joined together.
bool can_join_commit_pair(const std::u16string& a, const std::u16string& b);

// Where the engine writes its error lines; a null sink restores the log file.
using TkxEngineLogSink = void (*)(TkxLogLevel level, const std::u16string& message);
void set_engine_log_sink(TkxEngineLogSink sink);
void log_engine_message(TkxLogLevel level, const std::u16string& message);

}  // namespace kx
