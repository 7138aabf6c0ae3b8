#pragma once
// The engine's model of the document the user types into: the text before
// the caret as the host reports it, under a key that names the document.
// It accumulates the document's text across successive snapshots. Nothing is
// stored on disk; a new document key starts from scratch.
//
// This form keeps the document text and its tails; the n-gram and
// continuation indexes that score texts against the document come with the
// dictionary store's full model, and until then the scores are 0.
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class TkxDocumentContextModel {
 public:
  // Forgets key, snapshot, document text and tail.
  void clear();
  // Takes a new snapshot of the text before the caret (its last 1024 units,
  // trimmed). An empty key clears the model; a new key clears it first.
  void set_snapshot(const std::u16string& document_key, const std::u16string& text);
  // Both a document key and document text are known.
  bool has_context() const;
  // The last 256 units of the snapshot (trimmed); empty without a document key.
  std::u16string semantic_tail() const;
  // How familiar a text is in this document (0..720).
  std::int32_t score_text(const std::u16string& text) const;
  // Document support of a segment path (0..860).
  std::int32_t score_path(const std::u16string& encoded_path, char16_t separator) const;

  std::u16string m_document_key;
  std::u16string m_snapshot;
  std::u16string m_document_text;
  std::u16string m_recent_tail;

 private:
  void merge_snapshot(const std::u16string& snap);
};

}  // namespace kx
