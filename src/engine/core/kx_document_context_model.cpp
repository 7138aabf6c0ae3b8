/*
 * Builds up the text of one document from successive, usually overlapping snapshots. set_snapshot
 * drops the old state when the key changes, merges the new snapshot into the document text and
 * only then stores it, because the merge measures the overlap against the previous snapshot. The
 * tails are cut from the latest snapshot, not from the accumulated text.
 */
#include "engine/core/kx_document_context_model.h"

#include <algorithm>

#include "common/kx_text.h"

namespace kx {
namespace {

constexpr std::size_t kSnapshotUnits = 1024;
constexpr std::size_t kRecentTailUnits = 160;
constexpr std::size_t kSemanticTailUnits = 256;
// Text beyond 5120 units is cut to its last 4096, which leaves room for 1024 more units before the
// next cut.
constexpr std::size_t kDocumentLimitUnits = 5120;
constexpr std::size_t kDocumentKeepUnits = 4096;
constexpr std::size_t kMinimumOverlapUnits = 16;

// An n of 0 means no limit.
std::u16string trimmed_tail(std::u16string_view text, std::size_t n) {
  std::u16string t = trim(text);
  if (n > 0 && t.size() > n) t.erase(0, t.size() - n);
  return t;
}

}  // namespace

void TkxDocumentContextModel::clear() {
  m_document_key.clear();
  m_snapshot.clear();
  m_document_text.clear();
  m_recent_tail.clear();
}

void TkxDocumentContextModel::set_snapshot(const std::u16string& document_key, const std::u16string& text) {
  std::u16string key = trim(document_key);
  if (key.empty()) {
    clear();
    return;
  }
  std::u16string snap = trimmed_tail(text, kSnapshotUnits);
  // Blank text under a valid key keeps the key but no text, so has_context() is false.
  if (snap.empty()) {
    clear();
    m_document_key = key;
    return;
  }
  if (key == m_document_key && snap == m_snapshot) return;
  if (key != m_document_key) {
    clear();
    m_document_key = key;
  }
  merge_snapshot(snap);
  m_snapshot = snap;
  m_recent_tail = trimmed_tail(snap, kRecentTailUnits);
}

// The document text grows by the part of the snapshot that does not overlap
// what it already holds.
void TkxDocumentContextModel::merge_snapshot(const std::u16string& snap) {
  if (m_document_text.empty()) {
    m_document_text = snap;
    return;
  }
  // Text the document already holds adds nothing, for example after the caret moved back.
  if (m_document_text.find(snap) != std::u16string::npos) return;
  // A snapshot below the limit was not cut, so it is all the text reported; if it contains the
  // previous one it replaces the document text.
  if (snap.size() < kSnapshotUnits && !m_snapshot.empty() && snap.find(m_snapshot) != std::u16string::npos) {
    m_document_text = snap;
    return;
  }
  std::size_t overlap = 0;
  // Finds the longest end of the old snapshot that starts the new one. If the window moved on by
  // 10 of 1024 units, the overlap is 1014 and 10 units are appended. Below 16 units nothing counts
  // as overlap, and the snapshot is added after a line break.
  for (std::size_t n = std::min(m_snapshot.size(), snap.size()); n >= kMinimumOverlapUnits; --n) {
    if (m_snapshot.compare(m_snapshot.size() - n, n, snap, 0, n) == 0) {
      overlap = n;
      break;
    }
  }
  std::u16string new_part = overlap > 0 ? snap.substr(overlap) : u"\r\n" + snap;
  if (new_part.empty()) return;
  m_document_text += new_part;
  if (m_document_text.size() > kDocumentLimitUnits)
    m_document_text.erase(0, m_document_text.size() - kDocumentKeepUnits);
}

bool TkxDocumentContextModel::has_context() const { return !m_document_key.empty() && !m_document_text.empty(); }

std::u16string TkxDocumentContextModel::semantic_tail() const {
  if (m_document_key.empty()) return {};
  return trimmed_tail(m_snapshot, kSemanticTailUnits);
}

std::int32_t TkxDocumentContextModel::score_text(const std::u16string&) const { return 0; }

std::int32_t TkxDocumentContextModel::score_path(const std::u16string&, char16_t) const { return 0; }

}  // namespace kx
