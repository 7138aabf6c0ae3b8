#pragma once
// Commit finalisation and learning: commit_text hands the pending commit out
// and learns from it.
#include <string>

#include "engine/core/kx_engine_state.h"

namespace kx {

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
