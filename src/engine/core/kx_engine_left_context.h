#pragma once
// The left context: what this engine committed, what the host reports of the
// text before the caret, and the sentence tails the ranking reads.
#include <cstdint>
#include <memory>
#include <string>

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

}  // namespace kx
