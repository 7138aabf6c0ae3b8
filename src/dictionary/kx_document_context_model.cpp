// Document context model: snapshot merging, the n-gram and continuation
// indexes, and the scores read from them.
#include "dictionary/kx_document_context_model.h"

#include <algorithm>

#include "common/kx_text.h"

namespace kx {

namespace {

// Turns successive snapshots into one accumulated text and answers scoring questions from indexes
// over it. set_snapshot hands each snapshot to merge_snapshot, whose result decides the index
// work: none, counting the n-grams of an appended part, or a full recount. Continuations are
// refilled after every text change, because appended text also alters the suffixes of older
// anchors. The scores and lookup_continuations only read this state, and feedback lives beside it
// until clear() runs.
constexpr std::size_t k_snapshot_limit = 1024;
constexpr std::size_t k_document_limit = 5120;
constexpr std::size_t k_document_keep = 4096;
constexpr std::size_t k_recent_tail_limit = 160;
constexpr std::size_t k_semantic_tail_limit = 256;
constexpr std::size_t k_min_overlap = 16;
// Equals k_max_ngram - 1, so the two change together; a smaller value would lose long n-grams that
// straddle a join.
constexpr std::size_t k_merge_context = 11;
constexpr std::size_t k_max_ngram = 12;
constexpr std::int32_t k_feedback_cap = 8;

std::u16string last_units(const std::u16string& text, std::size_t n) {
  return text.size() > n ? text.substr(text.size() - n) : text;
}

// Calls fn(start, length) for each maximal run of context characters.
template <typename Fn>
void for_each_context_run(const std::u16string& text, Fn fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_context_text_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_context_text_char(text[i])) ++i;
    fn(start, i - start);
  }
}

bool occurs_in(const std::u16string& haystack, const std::u16string& needle) {
  // find reports an empty needle at position 0, so it is ruled out first.
  return !needle.empty() && haystack.find(needle) != std::u16string::npos;
}

std::int32_t length_of(const std::u16string& text) { return static_cast<std::int32_t>(text.size()); }

}  // namespace

// Surrogates fall outside these ranges, so an ideograph stored as a surrogate pair ends a run.
bool is_context_text_char(char16_t c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || is_ascii_digit(c) || is_ascii_letter(c);
}

// Trimming comes before the cut, so the result can still start with a blank: "ab cd" with n = 3
// gives " cd".
std::u16string trimmed_tail(const std::u16string& text, std::int32_t n) {
  std::u16string trimmed = trim(text);
  if (n > 0 && trimmed.size() > static_cast<std::size_t>(n)) trimmed.erase(0, trimmed.size() - n);
  return trimmed;
}

void TkxDocumentContextModel::clear() {
  m_document_key.clear();
  m_snapshot.clear();
  m_document_text.clear();
  m_recent_tail.clear();
  m_ngrams.clear();
  m_continuations.clear();
  m_completion_feedback.clear();
}

void TkxDocumentContextModel::set_snapshot(const std::u16string& document_key, const std::u16string& text) {
  const std::u16string key = trim(document_key);
  if (key.empty()) {
    clear();
    return;
  }
  const std::u16string snap = trimmed_tail(text, k_snapshot_limit);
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
  // Must run before m_snapshot is overwritten, since the merge looks for the overlap with the
  // previous snapshot.
  const TkxMergeResult merged = merge_snapshot(snap);
  m_snapshot = snap;
  // Updated even when the merge adds nothing, so the recent tail follows a caret that moved back
  // into known text.
  m_recent_tail = trimmed_tail(snap, k_recent_tail_limit);
  if (!merged.changed) return;
  if (merged.rebuilt) {
    rebuild_ngrams();
  } else {
    index_new_ngrams(merged.delta, merged.offset);
    // An append can lengthen old suffixes: when run abc becomes abcd, anchor ab must lose suffix c
    // and gain cd.
    rebuild_continuations();
  }
}

TkxDocumentContextModel::TkxMergeResult TkxDocumentContextModel::merge_snapshot(const std::u16string& snap) {
  TkxMergeResult r;
  if (m_document_text.empty()) {
    m_document_text = snap;
    r.rebuilt = true;
    r.changed = true;
    return r;
  }
  if (occurs_in(m_document_text, snap)) return r;
  // The text before the caret grew within its window: it is the whole
  // document as far as the model can tell.
  if (snap.size() < k_snapshot_limit && occurs_in(snap, m_snapshot)) {
    // Replacing the text and recounting keeps each n-gram of the repeated part from being counted
    // once per snapshot.
    m_document_text = snap;
    r.rebuilt = true;
    r.changed = true;
    return r;
  }
  std::size_t overlap = 0;
  // Longest overlap first. With a 40-unit previous snapshot, a new one starting with its last 16
  // units is joined; sharing only 15, it is treated as separate text.
  for (std::size_t n = std::min(m_snapshot.size(), snap.size()); n >= k_min_overlap; --n) {
    if (m_snapshot.compare(m_snapshot.size() - n, n, snap, 0, n) == 0) {
      overlap = n;
      break;
    }
  }
  std::u16string new_part;
  if (overlap > 0) {
    new_part = snap.substr(overlap);
    // N-grams that end in the new part may start up to 11 units before it.
    const std::u16string context = last_units(m_document_text, k_merge_context);
    r.delta = context + new_part;
    r.offset = context.size();
  } else {
    // The line break holds no context characters, so no run or n-gram spans the unrelated texts.
    // It is left out of the delta, and offset 0 makes every n-gram of the snapshot count.
    new_part = u"\r\n" + snap;
    r.delta = snap;
    r.offset = 0;
  }
  if (new_part.empty()) return r;
  m_document_text += new_part;
  // Counts of the removed front cannot be derived from the delta, hence the full recount. Cutting
  // to 4096 rather than 5120 leaves room for 1024 more units before the next cut: 5128 units lose
  // their first 1032.
  if (m_document_text.size() > k_document_limit) {
    m_document_text.erase(0, m_document_text.size() - k_document_keep);
    r.rebuilt = true;
  }
  r.changed = true;
  return r;
}

void TkxDocumentContextModel::index_new_ngrams(const std::u16string& delta, std::size_t offset) {
  for (std::size_t len = 2; len <= k_max_ngram && len <= delta.size(); ++len) {
    // With offset 11 and len 2, the pair at s = 9 ends inside the old text and is skipped; s = 10
    // is the first one counted. Rejecting n-grams with a non-context unit matches the runs used by
    // rebuild_ngrams, so both ways give equal counts.
    for (std::size_t s = 0; s + len <= delta.size(); ++s) {
      // Only n-grams reaching into the new part; the rest are counted already.
      if (s + len <= offset) continue;
      bool all_context = true;
      for (std::size_t k = s; k < s + len && all_context; ++k) all_context = is_context_text_char(delta[k]);
      if (all_context) add_ngram(delta.substr(s, len));
    }
  }
}

void TkxDocumentContextModel::rebuild_ngrams() {
  m_ngrams.clear();
  for_each_context_run(m_document_text, [this](std::size_t start, std::size_t length) {
    for (std::size_t s = 0; s < length; ++s) {
      for (std::size_t len = 2; len <= k_max_ngram && s + len <= length; ++len)
        add_ngram(m_document_text.substr(start + s, len));
    }
  });
  rebuild_continuations();
}

void TkxDocumentContextModel::rebuild_continuations() {
  // Most anchors survive a rebuild: their entries are emptied and refilled
  // rather than freed, and the ones left empty are dropped at the end.
  for (auto& entry : m_continuations) entry.second.clear();
  for_each_context_run(m_document_text, [this](std::size_t start, std::size_t length) {
    const std::u16string run = m_document_text.substr(start, length);
    // i is the 1-based position within the run of the anchor's last unit.
    for (std::size_t i = 2; i + 1 <= length; ++i) {
      // Only the longest suffix is stored, not its shorter prefixes: in run abcd, anchor ab gets
      // cd but not c. At least one unit must follow the anchor, so runs under three units add
      // nothing.
      const std::u16string suffix = run.substr(i, k_max_ngram);
      for (std::size_t b = 2; b <= std::min(i, k_max_ngram); ++b) {
        TkxDocumentContinuationStats& stats = m_continuations[run.substr(i - b, b)][suffix];
        ++stats.occurrence_count;
        // Runs are visited left to right, so the last write is the latest occurrence. start is
        // 0-based and i 1-based: a run at 8 with i = 4 gives position 12.
        stats.last_position = static_cast<std::int32_t>(start + i);
      }
    }
  });
  std::erase_if(m_continuations, [](const auto& entry) { return entry.second.empty(); });
}

void TkxDocumentContextModel::add_ngram(const std::u16string& text) {
  if (!text.empty()) ++m_ngrams[text];
}

std::int32_t TkxDocumentContextModel::ngram_count(const std::u16string& text) const {
  if (text.empty()) return 0;
  auto it = m_ngrams.find(text);
  return it == m_ngrams.end() ? 0 : it->second;
}

std::u16string TkxDocumentContextModel::feedback_key(const std::u16string& anchor_text,
                                                     const std::u16string& suffix_text) {
  // Trimming lets differently padded texts share an entry, and the separator keeps the pairs ab +
  // c and a + bc apart.
  return trim(anchor_text) + u'\u0001' + trim(suffix_text);
}

bool TkxDocumentContextModel::has_context() const { return !m_document_key.empty() && !m_document_text.empty(); }

// Reads the latest snapshot rather than the accumulated text, so it stays with the caret.
std::u16string TkxDocumentContextModel::semantic_tail() const {
  if (m_document_key.empty()) return {};
  return trimmed_tail(m_snapshot, k_semantic_tail_limit);
}

std::int32_t TkxDocumentContextModel::score_text(const std::u16string& text) const {
  if (!has_context()) return 0;
  const std::u16string t = trim(text);
  const std::int32_t len = length_of(t);
  if (len < 2) return 0;
  std::int32_t s = 0;
  if (len <= static_cast<std::int32_t>(k_max_ngram)) {
    const std::int32_t c = ngram_count(t);
    if (c > 0) {
      const bool recent = occurs_in(m_recent_tail, t);
      if (len == 2) {
        // The repeat bonus is capped from the fourth occurrence: a recent pair seen four times
        // gets 240 + 280 + 112 = 632 before the windows are added.
        s = std::min(96 * (c - 1), 240) + 280 + (recent ? 112 : 0);
      } else {
        // Length stops paying at 8 units and repeats at 5 occurrences. Five units seen three
        // times, not recent, give 48 + 144 + 80 = 272.
        s = std::min(16 * (len - 2), 96) + std::min(72 * (c - 1), 240) + 80 + (recent ? 72 : 0);
      }
    }
  }
  // Windows of 2 to 5 units seen at least twice, for texts of any length.
  for (std::int32_t d = 2; d <= std::min(len, 5); ++d) {
    for (std::int32_t start = 0; start + d <= len; ++start) {
      // A text of 2 to 5 units is also its own window here. Three units seen three times add 5 +
      // 14 + 6 = 25.
      const std::int32_t e = ngram_count(t.substr(start, d));
      if (e >= 2) s += 5 * (d - 2) + std::min(7 * (e - 1), 36) + 6;
    }
  }
  return std::min(s, 720);
}

std::int32_t TkxDocumentContextModel::score_path(const std::u16string& encoded_path, char16_t separator) const {
  if (!has_context()) return 0;
  const std::vector<std::u16string> segments = split_text(encoded_path, separator);
  std::int64_t sum = 0;
  std::u16string previous;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::u16string segment = trim(segments[i]);
    const std::int32_t len = length_of(segment);
    if (len >= 2 && len <= 12) {
      const std::int32_t c = ngram_count(segment);
      // A two-unit segment needs two occurrences, while longer ones count from the first. Four
      // units seen three times add 24 + 96 + 44 = 164.
      if (c > 0 && (len >= 3 || c >= 2)) sum += std::min(12 * (len - 2), 72) + std::min(48 * (c - 1), 144) + 44;
    }
    if (i > 0) {
      // Neighbouring segments found side by side in the document earn more than each alone; four
      // joined units seen twice add 14 + 64 + 92 = 170.
      const std::u16string joined = previous + segment;
      const std::int32_t joined_len = length_of(joined);
      if (joined_len >= 3 && joined_len <= 12) {
        const std::int32_t c = ngram_count(joined);
        if (c > 0) sum += std::min(14 * (joined_len - 3), 84) + std::min(64 * (c - 1), 208) + 92;
      }
    }
    previous = segment;
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, 860));
}

bool TkxDocumentContextModel::lookup_continuations(const std::u16string& current_text, std::int32_t max_results,
                                                   std::vector<TkxDocumentContinuation>& results) const {
  results.clear();
  const std::int32_t m = std::max(max_results, 0);
  if (!has_context() || m == 0) return false;
  const std::u16string tail = trimmed_tail(m_recent_tail + trim(current_text), static_cast<std::int32_t>(k_max_ngram));
  if (tail.size() < 2) return false;

  // Keyed by suffix, so a suffix reached through several anchor widths is returned once, with its
  // strongest evidence.
  std::unordered_map<std::u16string, TkxDocumentContinuation> kept;
  const std::int32_t document_length = length_of(m_document_text);
  for (std::size_t w = std::min(tail.size(), k_max_ngram); w >= 2; --w) {
    // Indexed anchors hold context characters only, so a window reaching back over punctuation
    // finds nothing and the narrower ones still get their turn.
    const std::u16string anchor = tail.substr(tail.size() - w);
    auto inner = m_continuations.find(anchor);
    if (inner == m_continuations.end()) continue;
    for (const auto& [suffix, stats] : inner->second) {
      const std::int32_t distance = std::max(document_length - stats.last_position, 0);
      // Recency loses one point per 4 units of distance and reaches 0 at 1024 units.
      const std::int32_t recency = std::max(256 - distance / 4, 0);
      // One more unit of width outweighs one more occurrence, 96 against 88. Width 3, seen twice,
      // 100 units back: 288 + 176 + 231 = 695.
      const std::int32_t evidence =
          96 * static_cast<std::int32_t>(w) + 88 * std::min(stats.occurrence_count, 8) + recency;
      auto it = kept.find(suffix);
      // On equal evidence the wider anchor, met first, stays.
      if (it != kept.end() && evidence <= it->second.evidence) continue;
      kept[suffix] = TkxDocumentContinuation{
          anchor, suffix, static_cast<std::int32_t>(w), stats.occurrence_count, stats.last_position, evidence};
    }
  }
  results.reserve(kept.size());
  for (auto& entry : kept) results.push_back(std::move(entry.second));
  // The map yields entries in no fixed order, so the comparison must settle every tie; suffixes
  // are unique, which makes the last test decisive.
  std::sort(results.begin(), results.end(), [](const TkxDocumentContinuation& a, const TkxDocumentContinuation& b) {
    if (a.evidence != b.evidence) return a.evidence > b.evidence;
    if (a.suffix_text.size() != b.suffix_text.size()) return a.suffix_text.size() > b.suffix_text.size();
    const int order = compare_text_ascii_ci(a.suffix_text, b.suffix_text);
    if (order != 0) return order < 0;
    return a.suffix_text < b.suffix_text;  // a fixed order for texts differing in case only
  });
  if (results.size() > static_cast<std::size_t>(m)) results.resize(m);
  return !results.empty();
}

void TkxDocumentContextModel::record_completion_feedback(const std::u16string& anchor_text,
                                                         const std::u16string& suffix_text, bool accepted) {
  // Checked before the map is touched, because operator[] would create an entry for a blank pair.
  if (!has_context() || trim_view(anchor_text).empty() || trim_view(suffix_text).empty()) return;
  TkxDocumentContinuationFeedback& feedback = m_completion_feedback[feedback_key(anchor_text, suffix_text)];
  if (accepted)
    feedback.accept_count = std::min(feedback.accept_count + 1, k_feedback_cap);
  else
    feedback.reject_count = std::min(feedback.reject_count + 1, k_feedback_cap);
}

std::int32_t TkxDocumentContextModel::completion_feedback_score(const std::u16string& anchor_text,
                                                                const std::u16string& suffix_text) const {
  if (!has_context()) return 0;
  auto it = m_completion_feedback.find(feedback_key(anchor_text, suffix_text));
  if (it == m_completion_feedback.end()) return 0;
  // A rejection outweighs an acceptance, so one of each gives -40; three acceptances and one
  // rejection give 320.
  return 180 * it->second.accept_count - 220 * it->second.reject_count;
}

}  // namespace kx
