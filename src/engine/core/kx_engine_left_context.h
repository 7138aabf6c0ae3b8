#pragma once
// The left context: what this engine committed, what the host reports of the
// text before the caret, and the sentence tails the ranking reads.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// What the engine knows of the text left of the caret: its own commits, the
// host's reports and the document context model. A reset forgets the reported
// context and the confirmed-segment tail; the end of a document forgets the
// engine's own commits.
struct TkxLeftContextState {
  std::u16string m_left_context;  // sentence tail (64) of what this engine committed
  char16_t m_punctuation_preceding_char = 0;
  std::u16string m_external_left_context;  // sentence tail (64) of the reported context
  std::u16string m_external_left_tail;     // last 128 units of the report, unnormalised
  std::u16string m_external_left_text;     // normalised last 128 units of the report
  std::u16string m_session_left_text;      // normalised last 128 units committed here
  bool m_external_context_reported = false;
  std::u16string m_left_context_document_key;
  std::unique_ptr<TkxDocumentContextModel> m_document_context_model;
  std::u16string m_segment_left_context;  // sentence tail (64) of m_confirmed_text

  void on_reset() {
    m_external_left_context.clear();
    m_external_left_tail.clear();
    m_external_left_text.clear();
    m_punctuation_preceding_char = 0;
    m_segment_left_context.clear();
  }
  void on_end_document() {
    m_left_context.clear();
    m_session_left_text.clear();
    m_left_context_document_key.clear();
    m_external_context_reported = false;
  }
};

// The nearest text left of the caret the engine knows: the tail of the
// confirmed segments, else the reported context, else what this engine
// committed.
const std::u16string& nearest_left_context(const TkxLeftContextState& left);
// The same, trimmed, where a blank one counts as none.
std::u16string nearest_trimmed_left_context(const TkxLeftContextState& left);
// The trimmed text after its last sentence break, cut to its last max_chars
// UTF-16 units (max_chars > 0) without splitting a surrogate pair.
std::u16string sentence_tail(std::u16string_view text, std::int32_t max_chars);
std::u16string sentence_tail_20(std::u16string_view text);
// CR LF and CR become LF, TAB a space; the last 128 units, never starting
// with a low surrogate. No trimming.
std::u16string normalize_left_context_text(std::u16string_view text);
// The last n UTF-16 units; a surrogate pair the cut would split is dropped whole.
std::u16string last_text_units(std::u16string_view text, std::int32_t n);
void set_external_left_context(TkxEngineState& e, const std::u16string& left_context,
                               const std::u16string& document_key, const std::u16string& document_snapshot);
void set_punctuation_preceding_char(TkxEngineState& e, char16_t value);
std::u16string get_ranking_left_context(const TkxEngineState& e, TkxLeftContextSource& source, bool& document_reported);
std::u16string one_key_completion_left_context(const TkxEngineState& e);

}  // namespace kx
