#pragma once
// An in-memory model of the document the user types into. The text service
// reports the text before the caret with a key naming the document; the model
// accumulates the document's text across successive snapshots and indexes its
// runs of context characters (CJK ideographs, ASCII letters and digits), so
// the engine can ask how familiar a candidate text or segment path is in this
// document, which continuations followed the current tail earlier, and how
// completions offered here were answered before. Nothing is stored on disk; a
// new document key starts from scratch. One model per engine, one thread.
//
// Bounds: snapshot 1024 units, document text 5120 units (then cut back to its
// last 4096), n-grams 2 to 12 units, anchors and suffixes at most 12 units.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

struct TkxDocumentContinuationStats {
  std::int32_t occurrence_count = 0;
  // 1-based position in the document text of the anchor's last unit at its
  // latest occurrence.
  std::int32_t last_position = 0;
};

struct TkxDocumentContinuationFeedback {
  std::int32_t accept_count = 0;  // at most 8
  std::int32_t reject_count = 0;  // at most 8
};

struct TkxDocumentContinuation {
  std::u16string anchor_text;
  std::u16string suffix_text;
  std::int32_t context_width = 0;  // the anchor's length
  std::int32_t occurrence_count = 0;
  std::int32_t last_position = 0;
  std::int32_t evidence = 0;  // the ranking score
};

// U+3400..U+9FFF, U+F900..U+FAFF, ASCII digits and letters.
bool is_context_text_char(char16_t c);
// Trimmed (units up to U+0020 dropped at both ends), then, when n > 0, its
// last n units.
std::u16string trimmed_tail(const std::u16string& text, std::int32_t n);

class TkxDocumentContextModel {
 public:
  // Forgets the key, the texts, the indexes and the feedback.
  void clear();
  // Takes a new snapshot of the text before the caret. An empty key clears
  // the model; a new key clears it before the text is taken; an empty text
  // keeps only the key (no context).
  void set_snapshot(const std::u16string& document_key, const std::u16string& text);
  // Both a document key and document text are known.
  bool has_context() const;
  // The last 256 units of the snapshot; empty without a document key.
  std::u16string semantic_tail() const;
  // How familiar a text is in this document (0..720).
  std::int32_t score_text(const std::u16string& text) const;
  // Document support of a segment path whose segments are joined by
  // `separator` (0..860).
  std::int32_t score_path(const std::u16string& encoded_path, char16_t separator) const;
  // Continuations that followed the end of the recent tail plus current_text
  // earlier in the document, best first, at most max_results. True when any.
  bool lookup_continuations(const std::u16string& current_text, std::int32_t max_results,
                            std::vector<TkxDocumentContinuation>& results) const;
  void record_completion_feedback(const std::u16string& anchor_text, const std::u16string& suffix_text, bool accepted);
  // 180 per acceptance minus 220 per rejection (-1760..1440); 0 without
  // context or without feedback for the pair.
  std::int32_t completion_feedback_score(const std::u16string& anchor_text, const std::u16string& suffix_text) const;

  std::u16string m_document_key;
  std::u16string m_snapshot;
  std::u16string m_document_text;
  std::u16string m_recent_tail;
  std::unordered_map<std::u16string, std::int32_t> m_ngrams;
  std::unordered_map<std::u16string, std::unordered_map<std::u16string, TkxDocumentContinuationStats>> m_continuations;
  std::unordered_map<std::u16string, TkxDocumentContinuationFeedback> m_completion_feedback;

 private:
  struct TkxMergeResult {
    bool changed = false;
    std::u16string delta;
    std::size_t offset = 0;
    bool rebuilt = false;
  };

  TkxMergeResult merge_snapshot(const std::u16string& snap);
  void index_new_ngrams(const std::u16string& delta, std::size_t offset);
  void rebuild_ngrams();
  void rebuild_continuations();
  void add_ngram(const std::u16string& text);
  std::int32_t ngram_count(const std::u16string& text) const;
  static std::u16string feedback_key(const std::u16string& anchor_text, const std::u16string& suffix_text);
};

}  // namespace kx
