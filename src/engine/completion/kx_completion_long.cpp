/*
 * Extends a fully converted long composition with a stored continuation. The top candidate's
 * segment path is matched against the typed syllables, its trailing segments become anchors, and
 * the dictionary's completions of those anchors are scored by evidence, character model and
 * document context. A winner is returned only with a clear lead. One call object holds the working
 * list, and its steps must run in order, since later ones read the top text and anchors set by
 * earlier ones. On the way a neural request may be left in the completion state, even when no
 * stored completion is found.
 */
#include "engine/completion/kx_completion_long.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/completion/kx_completion_neural.h"
#include "engine/completion/kx_completion_repair.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "platform/kx_environment.h"

namespace kx {
namespace {

// Shorter compositions are turned away in run() before any anchor is looked for.
constexpr std::int32_t kMinSyllables = 4;
// This is the last row index searched for a second full candidate, so rows 1 to 11 are looked at.
constexpr std::int32_t kSecondRows = 11;
constexpr std::int32_t kMaxAnchorSegments = 3;
// The winner needs at least this lead over the runner-up: 18 points pass, 17 give no completion at
// all.
constexpr std::int32_t kMargin = 18;
// Keeps the shown completion from flickering. Against one rival without the bonus it stays while
// the rival leads by up to 54 points before the bonus (72 - 54 = 18), and the rival takes over
// from 90 (90 - 72 = 18). In between neither has the margin.
constexpr std::int32_t kShownBonus = 72;
constexpr std::int32_t kContextVeto = 96;
constexpr std::size_t kDebugPoolLimit = 32;

// An unset variable and values such as "true" count as off; only the exact text 1 turns the switch
// on.
bool env_is_one(const char* name) {
  const std::optional<std::string> v = get_env(name);
  return v && *v == "1";
}

// The working state of one long-completion call and its local procedures.
class TkxLongCompletionCall {
 public:
  // The syllables and the prefix are held by reference and must outlive this object. The candidate
  // list is copied, because later steps replace it or rewrite its first row without touching the
  // engine's own.
  TkxLongCompletionCall(const TkxCompletionParts& e, const TkxPinyinParseResult& syllables,
                        const std::u16string& prefix)
      : m_e(e), m_syllables(syllables), m_prefix(prefix), m_list(e.candidates.m_candidates) {}

  // On false, completion and score are left as they were, but the completion state may have gained
  // a neural request or a debug pool.
  bool run(const TkxOneKeyCompletion& current, TkxOneKeyCompletion& completion, std::int32_t& score);

 private:
  std::int32_t syllable_count() const { return static_cast<std::int32_t>(m_syllables.size()); }
  // Does no range check; callers test the list size or go through is_full_long_candidate first.
  const TkxCandidate& row(std::int32_t i) const { return m_list[static_cast<std::size_t>(i)]; }
  std::u16string long_candidate_path(std::int32_t index) const;
  void adopt_repaired_anchor_list();
  std::u16string query_syllable_text() const;
  bool is_full_long_candidate(std::int32_t index) const;
  std::u16string syllable_span_reading(std::int32_t start, std::int32_t count) const;
  bool analyze_long_candidate_path(std::int32_t index, TkxLongCompletionPathAnalysis& analysis) const;
  bool analysis_ends_with_anchor(const TkxLongCompletionPathAnalysis& analysis, const std::u16string& anchor) const;
  bool anchor_shared_with_second(const std::u16string& anchor_path) const;
  bool top_is_whole_word_anchor() const;
  bool anchor_path_fits_query_tail(const std::u16string& anchor_path) const;
  void add_long_completion_anchor(const std::u16string& path_text, const std::u16string& text,
                                  std::int32_t segment_count);
  void build_neural_request(bool phonetic_only, const std::u16string& syllable_text, const std::u16string& top_path,
                            const std::u16string& top_anchor, const std::u16string& second_path,
                            const std::u16string& second_anchor);
  void capture_long_completion_pool(const std::vector<TkxLongCompletionScoredItem>& items,
                                    const std::u16string& top_path);
  // The steps of run().
  // The page shown, when it is the current first page, in place of the
  // engine's list; a Tab text replaces its first row.
  void take_visible_page();
  // The top's path, the second row and their anchors (the neural request
  // on the way); false without an anchor.
  bool find_anchors(std::u16string& top_path);
  // The stored completions of the anchors, one for each suffix text and
  // reading, the best-scored.
  std::vector<TkxLongCompletionScoredItem> stored_completions() const;
  // Adds the character model's, the document's and the shown completion's
  // evidence; false when the model gave no scores (lm then all 0).
  bool score_in_context(std::vector<TkxLongCompletionScoredItem>& items, const TkxOneKeyCompletion& current,
                        TkxIntArray& lm);
  // The best item that does not reread the typed syllables, clear of the
  // runner-up and not vetoed by its context; -1 without one.
  std::int32_t choose_winner(const std::vector<TkxLongCompletionScoredItem>& items, const TkxIntArray& lm,
                             bool lm_ok) const;

  const TkxCompletionParts m_e;
  const TkxPinyinParseResult& m_syllables;
  const std::u16string& m_prefix;
  TkxCandidateList m_list;
  // Maps a row of m_list to its index among the engine's candidates. Empty while m_list is the
  // engine's own list, when the row number serves as the index; -1 marks a row whose text was
  // replaced by the Tab text.
  TkxIntArray m_sources;
  // Once set, the visible page is not taken again, no character-model tails are gathered and the
  // neural request's prefix is locked.
  bool m_repaired = false;
  std::u16string m_repair_top_path;
  // The first full candidate after row 0, or -1. Its absence matters: with no second row to
  // disagree, the top's own tail is trusted.
  std::int32_t m_second = -1;
  TkxLongCompletionPathAnalysis m_top_analysis;
  TkxLongCompletionPathAnalysis m_second_analysis;
  std::vector<TkxLongCompletionAnchor> m_anchors;
  // The short-phrase alternative to the first row; it stands in for the second candidate in the
  // neural request when the second row has no anchor.
  std::u16string m_second_alternative;
  std::u16string m_second_alternative_path;
  // Set by find_anchors(); scoring, the reread check and the final text all build on it.
  std::u16string m_top_text;
};

// The first row of a repaired page takes the path of the validated repair instead of a lookup by
// candidate.
std::u16string TkxLongCompletionCall::long_candidate_path(std::int32_t index) const {
  if (m_repaired && index == 0 && !m_repair_top_path.empty()) return m_repair_top_path;
  const std::int32_t source =
      index < static_cast<std::int32_t>(m_sources.size()) ? m_sources[static_cast<std::size_t>(index)] : index;
  return m_e.get_candidate_segment_path(row(index), source);
}

// Swaps in the visible page when the validated repair lines up with the syllables one by one. All
// checks come before the first assignment, so a mismatch leaves the engine's list and its row
// numbering intact.
void TkxLongCompletionCall::adopt_repaired_anchor_list() {
  if (!tab_repaired_prefix_enabled(m_e)) return;
  const TkxValidatedRepairPath validated = m_e.local_repair.m_local_repair_validated;
  const TkxCandidateList& page = m_e.visible.m_visible_candidates_cache;
  if (page.empty() || static_cast<std::int32_t>(page.front().text.size()) != syllable_count()) return;
  const std::vector<std::u16string> pieces = split_text(validated.aligned_pinyin, kx_path_separator);
  if (static_cast<std::int32_t>(pieces.size()) != syllable_count()) return;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i] != normalize_lookup_key(m_syllables[i].text)) return;
  m_repair_top_path = validated.segment_path;
  m_list = page;
  m_sources = m_e.visible.m_visible_candidate_source_indices_cache;
  m_repaired = true;
}

// Joins the normalised syllables with apostrophes, as in ni'hao'ma. One syllable that normalises
// to nothing empties the whole result, and find_anchors() then makes no neural request.
std::u16string TkxLongCompletionCall::query_syllable_text() const {
  std::u16string out;
  for (std::size_t i = 0; i < m_syllables.size(); ++i) {
    const std::u16string s = normalize_lookup_key(m_syllables[i].text);
    if (s.empty()) return {};
    if (i > 0) out += u'\'';
    out += s;
  }
  return out;
}

// Full means one text unit per typed syllable and no comment on the row. An index out of range
// gives false, so callers may probe freely.
bool TkxLongCompletionCall::is_full_long_candidate(std::int32_t index) const {
  if (index < 0 || index >= static_cast<std::int32_t>(m_list.size())) return false;
  const TkxCandidate& c = row(index);
  const std::u16string text = trim(c.text);
  return !text.empty() && trim_view(c.comment).empty() && m_e.count_text_units(text) == syllable_count();
}

// An impossible span gives an empty reading, which callers treat as no match.
std::u16string TkxLongCompletionCall::syllable_span_reading(std::int32_t start, std::int32_t count) const {
  if (start < 0 || count <= 0 || start + count > syllable_count()) return {};
  std::u16string raw;
  for (std::int32_t i = start; i < start + count; ++i) raw += m_syllables[static_cast<std::size_t>(i)].text;
  return normalize_lookup_key(raw);
}

// Lets each segment consume as many syllables as it has text units: for six syllables, segments of
// 2, 3 and 1 units take syllables 0-1, 2-4 and 5. A segment that is no base entry for its
// syllables is only marked inexact; the analysis fails when the units do not add up or the joined
// segments differ from the row's text.
bool TkxLongCompletionCall::analyze_long_candidate_path(std::int32_t index,
                                                        TkxLongCompletionPathAnalysis& analysis) const {
  // Resetting first keeps valid false on the early returns, even where the segments are already
  // filled in.
  analysis = {};
  if (!is_full_long_candidate(index)) return false;
  const std::u16string path = trim(long_candidate_path(index));
  if (path.empty()) return false;
  analysis.segments = split_text(path, kx_path_separator);
  if (analysis.segments.empty()) return false;
  analysis.exact_segments.assign(analysis.segments.size(), false);
  std::int32_t pos = 0;
  std::u16string joined;
  for (std::size_t i = 0; i < analysis.segments.size(); ++i) {
    const std::u16string seg = trim(analysis.segments[i]);
    const std::int32_t units = m_e.count_text_units(seg);
    if (seg.empty() || units <= 0 || pos + units > syllable_count()) return false;
    const std::u16string reading = syllable_span_reading(pos, units);
    analysis.exact_segments[i] = !reading.empty() && m_e.dictionary.m_dictionary->is_base_entry(reading, seg);
    joined += seg;
    pos += units;
  }
  analysis.valid = pos == syllable_count() && same_text_ascii_ci(joined, trim_view(row(index).text));
  return analysis.valid;
}

bool TkxLongCompletionCall::analysis_ends_with_anchor(const TkxLongCompletionPathAnalysis& analysis,
                                                      const std::u16string& anchor) const {
  if (!analysis.valid || anchor.empty()) return false;
  const std::vector<std::u16string> pieces = split_text(anchor, kx_path_separator);
  if (pieces.empty() || pieces.size() > analysis.segments.size()) return false;
  // Lines the pieces up with the end of the path: two pieces against three segments start at
  // segment 1.
  const std::size_t offset = analysis.segments.size() - pieces.size();
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (!analysis.exact_segments[offset + i] || !same_text_ascii_ci(analysis.segments[offset + i], pieces[i]))
      return false;
  return true;
}

// Asks whether the second row backs the anchor: it must end in the same exact segments, and the
// text before the anchor must start alike in both rows.
bool TkxLongCompletionCall::anchor_shared_with_second(const std::u16string& anchor_path) const {
  if (m_second < 0 || !analysis_ends_with_anchor(m_second_analysis, anchor_path)) return false;
  const TkxStringArray top = m_e.reading().split_text_units(trim(row(0).text));
  const TkxStringArray second = m_e.reading().split_text_units(trim(row(m_second).text));
  const TkxStringArray anchor = m_e.reading().split_text_units(path_without_separators(anchor_path));
  if (anchor.empty() || anchor.size() > top.size() || anchor.size() > second.size()) return false;
  const auto head_top = static_cast<std::int32_t>(top.size() - anchor.size());
  const auto head_second = static_cast<std::int32_t>(second.size() - anchor.size());
  // With nothing before the anchor in one of the rows there is no head to compare, so the whole
  // texts must agree.
  if (head_top <= 0 || head_second <= 0)
    return same_text_ascii_ci(trim_view(row(0).text), trim_view(row(m_second).text));
  std::int32_t count = 0;
  while (count < head_top && count < head_second &&
         same_text_ascii_ci(top[static_cast<std::size_t>(count)], second[static_cast<std::size_t>(count)]))
    ++count;
  // Two equal leading units are enough, or fewer when a head is shorter: heads of 4 and 4 units
  // need 2, heads of 1 and 3 need 1.
  return count >= std::min({head_top, head_second, 2});
}

// Treats a top of five or more units as one anchor when it is itself a base entry for the whole
// prefix and has stored completions of its own. The list fetched here only proves they exist;
// stored_completions() looks them up again.
bool TkxLongCompletionCall::top_is_whole_word_anchor() const {
  const std::u16string text = trim(row(0).text);
  if (m_e.count_text_units(text) < 5) return false;
  TkxDictionaryProvider& dict = *m_e.dictionary.m_dictionary;
  if (!dict.is_base_entry(m_prefix, text)) return false;
  TkxLongOneKeyCompletionList list;
  return dict.lookup_long_one_key_completions(text, list) && !list.empty();
}

// Checks a stored anchor path against the last typed syllables. With six syllables and pieces of 2
// and 1 units, the pieces are read from syllables 3-4 and 5. The units are summed first because
// the starting syllable depends on the total; an empty path or a path longer than the input fails.
bool TkxLongCompletionCall::anchor_path_fits_query_tail(const std::u16string& anchor_path) const {
  const std::vector<std::u16string> pieces = split_text(anchor_path, kx_path_separator);
  if (pieces.empty()) return false;
  std::int32_t total = 0;
  for (const std::u16string& p : pieces) {
    const std::int32_t u = m_e.count_text_units(trim(p));
    if (u <= 0) return false;
    total += u;
  }
  std::int32_t pos = syllable_count() - total;
  if (pos < 0) return false;
  for (const std::u16string& p : pieces) {
    const std::u16string piece = trim(p);
    const std::int32_t u = m_e.count_text_units(piece);
    const std::u16string reading = syllable_span_reading(pos, u);
    if (reading.empty() || !m_e.dictionary.m_dictionary->is_base_entry(reading, piece)) return false;
    pos += u;
  }
  return true;
}

void TkxLongCompletionCall::add_long_completion_anchor(const std::u16string& path_text, const std::u16string& text,
                                                       std::int32_t segment_count) {
  for (const TkxLongCompletionAnchor& a : m_anchors)
    if (same_text_ascii_ci(a.path_text, path_text) && same_text_ascii_ci(a.text, text)) return;
  m_anchors.push_back({path_text, text, segment_count});
}

// Leaves a request in the completion state for the neural completion. The second candidate's
// fields come from the second row if it has an anchor, otherwise from the short-phrase alternative
// if that differs from the top, and otherwise stay empty.
void TkxLongCompletionCall::build_neural_request(bool phonetic_only, const std::u16string& syllable_text,
                                                 const std::u16string& top_path, const std::u16string& top_anchor,
                                                 const std::u16string& second_path,
                                                 const std::u16string& second_anchor) {
  TkxOneKeyCompletionState& c = m_e.completion;
  TkxLongNeuralCompletionRequest r;
  r.phonetic_only = phonetic_only;
  r.query_prefix = m_prefix;
  r.query_syllables = syllable_text;
  r.context_text = m_e.one_key_completion_left_context();
  r.top1_text = m_top_text;
  r.top1_path = top_path;
  r.top1_anchor_path = top_anchor;
  if (m_second >= 0 && !second_anchor.empty()) {
    r.top2_text = trim(row(m_second).text);
    r.top2_path = second_path;
    r.top2_anchor_path = second_anchor;
  } else if (!m_second_alternative.empty() && !m_second_alternative_path.empty() &&
             m_second_alternative != r.top1_text) {
    r.top2_text = m_second_alternative;
    r.top2_path = m_second_alternative_path;
    r.top2_anchor_path = m_second_alternative_path;
  }
  // Tail candidates need a loaded and enabled character model, and are left out for a repaired
  // list.
  if (m_e.models.m_char_lm && m_e.models.m_char_lm_long_enabled && !m_repaired) {
    r.tail_candidates =
        build_long_neural_completion_candidates(m_e.dictionary.m_dictionary.get(), m_syllables, r.top1_text);
    const auto next = lookup_next_character_completions(m_e.dictionary.m_dictionary.get(), r.top1_text, 1);
    r.tail_candidates.insert(r.tail_candidates.end(), next.begin(), next.end());
  }
  c.m_long_neural_completion_request = std::move(r);
  c.m_has_long_neural_completion_request = true;
  c.m_long_neural_completion_prefix_locked = m_repaired;
}

// Copies the best 32 items at most, highest score first and ties by suffix text. It runs before
// the winner is chosen, so items that are later passed over or refused appear too. The weight here
// is the final score, unlike the proposal made by run(), whose weight is the stored evidence.
void TkxLongCompletionCall::capture_long_completion_pool(const std::vector<TkxLongCompletionScoredItem>& items,
                                                         const std::u16string& top_path) {
  TkxOneKeyCompletionList& pool = m_e.completion.m_debug_long_one_key_completion_pool;
  pool.clear();
  std::vector<bool> taken(items.size(), false);
  while (pool.size() < std::min(items.size(), kDebugPoolLimit)) {
    std::int32_t pick = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (taken[i]) continue;
      if (pick < 0) {
        pick = static_cast<std::int32_t>(i);
        continue;
      }
      const TkxLongCompletionScoredItem& p = items[static_cast<std::size_t>(pick)];
      if (items[i].score > p.score ||
          (items[i].score == p.score && compare_text_ascii_ci(items[i].value.suffix_text, p.value.suffix_text) < 0))
        pick = static_cast<std::int32_t>(i);
    }
    taken[static_cast<std::size_t>(pick)] = true;
    const TkxLongCompletionScoredItem& it = items[static_cast<std::size_t>(pick)];
    TkxOneKeyCompletion c;
    c.text = m_top_text + it.value.suffix_text;
    c.full_pinyin = m_prefix + normalize_lookup_key(it.value.suffix_pinyin);
    c.path_text = top_path + kx_path_separator + it.value.suffix_path;
    c.weight = it.score;
    c.source_count = it.value.source_count;
    c.feedback_count = it.value.feedback_count;
    c.feedback_reject_count = it.value.feedback_reject_count;
    c.prefix_anchored = true;
    c.anchor_text = m_top_text;
    c.suffix_text = it.value.suffix_text;
    c.anchor_path = it.anchor.path_text;
    c.source = okcs_long_transition;
    pool.push_back(std::move(c));
  }
}

void TkxLongCompletionCall::take_visible_page() {
  const TkxCompletionParts& e = m_e;
  const TkxVisibleCacheState& v = e.visible;
  // The rows and their source indices are read in parallel, so a cache with differing sizes is not
  // used. Whenever this returns, the list already in place stays.
  if (m_repaired || e.paging.m_page_index != 0 || !e.visible_cache_matches(e.effective_page_size()) ||
      v.m_visible_candidates_cache.empty() ||
      v.m_visible_candidates_cache.size() != v.m_visible_candidate_source_indices_cache.size())
    return;
  m_list = v.m_visible_candidates_cache;
  m_sources = v.m_visible_candidate_source_indices_cache;
  if (!trim_view(m_list.front().comment).empty()) return;
  const std::u16string first = trim(m_list.front().text);
  m_second_alternative = e.resolve_short_phrase_tab_second(first, m_second_alternative_path);
  const std::u16string tab = e.resolve_short_phrase_tab_text(first);
  if (tab != first) {
    // The Tab text's own path makes the replaced row analysable.
    m_list.front().text = e.short_phrase.m_short_phrase_tab_text;
    // The row no longer matches the engine candidate it came from, so its index is dropped and the
    // path is registered under the new text for long_candidate_path() to find.
    m_sources.front() = -1;
    e.remember_candidate_segment_path(e.short_phrase.m_short_phrase_tab_text, {},
                                      e.short_phrase.m_short_phrase_tab_path, kx_no_score);
  }
}

bool TkxLongCompletionCall::find_anchors(std::u16string& top_path) {
  const TkxCompletionParts& e = m_e;
  m_top_text = trim(row(0).text);
  const std::int32_t last_second_row = std::min(static_cast<std::int32_t>(m_list.size()) - 1, kSecondRows);
  for (std::int32_t i = 1; i <= last_second_row && m_second < 0; ++i)
    if (is_full_long_candidate(i)) m_second = i;

  const bool whole = top_is_whole_word_anchor();
  // A whole-word top can do without a usable path: it is then treated as one exact segment. Any
  // other top is given up here.
  if (!analyze_long_candidate_path(0, m_top_analysis)) {
    if (!whole) return false;
    m_top_analysis = {true, {m_top_text}, {true}};
  }
  // A top made of a single segment qualifies only as a whole word.
  if (m_top_analysis.segments.size() < 2 && !whole) return false;
  top_path = trim(long_candidate_path(0));
  if (whole && top_path.empty()) top_path = m_top_text;
  if (top_path.empty()) return false;
  std::u16string second_path;
  if (m_second >= 0 && analyze_long_candidate_path(m_second, m_second_analysis))
    second_path = trim(long_candidate_path(m_second));

  // Normally the second row has to confirm an anchor. That is waived when there is no second row,
  // or for a repaired list when the environment switch is on and the repair's model gain is at
  // least 80.
  bool trust = m_second < 0;
  if (m_repaired && env_is_one("VIRELUNE_TAB_REPAIR_TRUST") && e.local_repair.m_local_repair_validated.lm_gain >= 80)
    trust = true;

  const auto top_segments = static_cast<std::int32_t>(m_top_analysis.segments.size());
  std::u16string top_anchor;
  // Tries the longest tail first and stops at the first one accepted, so the request carries the
  // longest usable anchor.
  for (std::int32_t n = std::min(top_segments, kMaxAnchorSegments); n >= 1 && top_anchor.empty(); --n) {
    std::u16string path;
    if (tail_anchor_path(m_top_analysis, n, path) && (trust || anchor_shared_with_second(path))) top_anchor = path;
  }
  std::u16string second_anchor;
  if (m_second_analysis.valid) {
    const auto segments = static_cast<std::int32_t>(m_second_analysis.segments.size());
    for (std::int32_t n = std::min(segments, kMaxAnchorSegments); n >= 1 && second_anchor.empty(); --n) {
      std::u16string path;
      if (tail_anchor_path(m_second_analysis, n, path) && anchor_shared_with_second(path)) second_anchor = path;
    }
  }
  const std::u16string syllable_text = query_syllable_text();
  bool phonetic_only = false;
  // Without an agreed anchor, an input of five or more syllables still gets a request that carries
  // the whole paths. These do not become stored-completion anchors, so unless the top is a whole
  // word the function then returns false with the request already set.
  if (top_anchor.empty() && !syllable_text.empty() && syllable_count() >= 5) {
    phonetic_only = true;
    top_anchor = top_path;
    if (!second_path.empty()) second_anchor = second_path;
  }
  if (!top_anchor.empty() && !syllable_text.empty() && !whole)
    build_neural_request(phonetic_only, syllable_text, top_path, top_anchor, second_path, second_anchor);

  if (whole) {
    add_long_completion_anchor(m_top_text, m_top_text, 1);
  } else {
    // Unlike the request, the stored lookup uses each accepted tail length: for the path A, B, C,
    // D these are B-C-D, C-D and D, longest first.
    for (std::int32_t n = std::min(top_segments, kMaxAnchorSegments); n >= 1; --n) {
      std::u16string path;
      if (tail_anchor_path(m_top_analysis, n, path) && (anchor_shared_with_second(path) || trust))
        add_long_completion_anchor(path, path_without_separators(path), n);
    }
  }
  return !m_anchors.empty();
}

std::vector<TkxLongCompletionScoredItem> TkxLongCompletionCall::stored_completions() const {
  std::vector<TkxLongCompletionScoredItem> items;
  for (const TkxLongCompletionAnchor& anchor : m_anchors) {
    if (anchor.path_text.empty()) continue;
    TkxLongOneKeyCompletionList stored;
    if (!m_e.dictionary.m_dictionary->lookup_long_one_key_completions(anchor.path_text, stored)) continue;
    for (const TkxLongOneKeyCompletion& lc : stored) {
      // The check uses the stored row's own anchor path, which need not be the path it was looked
      // up by.
      if (!long_completion_admitted(lc) || !anchor_path_fits_query_tail(lc.anchor_path)) continue;
      TkxLongCompletionScoredItem item{lc, anchor, long_completion_base_score(lc, anchor.segment_count)};
      if (!trim_view(lc.anchor_path).empty()) item.anchor.path_text = lc.anchor_path;
      auto same = std::find_if(items.begin(), items.end(), [&](const TkxLongCompletionScoredItem& other) {
        return same_text_ascii_ci(other.value.suffix_text, lc.suffix_text) &&
               same_text_ascii_ci(normalize_lookup_key(other.value.suffix_pinyin),
                                  normalize_lookup_key(lc.suffix_pinyin));
      });
      // One suffix can be reached through several anchors. The better score stays, and on a tie
      // the earlier item, which came from the longer anchor.
      if (same == items.end())
        items.push_back(std::move(item));
      else if (item.score > same->score)
        *same = std::move(item);
    }
  }
  return items;
}

// Adds a quarter of the character-model score and an eighth of the document score to the base
// score. A model score of -400 costs 100 points and a document score of 80 adds 10.
bool TkxLongCompletionCall::score_in_context(std::vector<TkxLongCompletionScoredItem>& items,
                                             const TkxOneKeyCompletion& current, TkxIntArray& lm) {
  const TkxCompletionParts& e = m_e;
  std::u16string left = completion_raw_left_context(e.left_context);
  // The suffix is judged after the text that would stand before it, the left context followed by
  // the top, cut to a sentence tail of 12.
  left = sentence_tail(left + m_top_text, 12);
  TkxStringArray suffixes;
  for (const TkxLongCompletionScoredItem& it : items) suffixes.push_back(it.value.suffix_text);
  const bool lm_ok = e.get_char_lm_scores_cached(suffixes, lm, 2, left) && lm.size() == items.size();
  // The scores are indexed by item, so a missing or short answer is replaced by zeros, which leave
  // the items' scores unchanged.
  if (!lm_ok) lm.assign(items.size(), 0);
  const TkxDocumentContextModel* doc = e.left_context.m_document_context_model.get();
  for (std::size_t i = 0; i < items.size(); ++i) {
    TkxLongCompletionScoredItem& it = items[i];
    std::int64_t s = it.score + lm[i] / 4;
    if (doc && doc->has_context()) s += doc->score_text(it.value.anchor_text + it.value.suffix_text) / 8;
    // The bonus goes to the completion already on screen, and only while its reading still begins
    // with what is typed.
    if (current.source == okcs_long_transition && same_text_ascii_ci(current.anchor_path, it.anchor.path_text) &&
        same_text_ascii_ci(current.suffix_text, it.value.suffix_text) && starts_with_ci(current.full_pinyin, m_prefix))
      s += kShownBonus;
    it.score = clamp_completion_score(s);
  }
  return lm_ok;
}

std::int32_t TkxLongCompletionCall::choose_winner(const std::vector<TkxLongCompletionScoredItem>& items,
                                                  const TkxIntArray& lm, bool lm_ok) const {
  const TkxCompletionParts& e = m_e;
  std::vector<bool> marked(items.size(), false);
  // The reread check runs only when the top has one UTF-16 unit per syllable. Marked items can be
  // neither winner nor runner-up, so they do not spoil another item's margin.
  if (static_cast<std::int32_t>(m_top_text.size()) == syllable_count()) {
    TkxStringArray raw;
    for (const TkxPinyinSyllable& s : m_syllables) raw.push_back(s.text);
    for (std::size_t i = 0; i < items.size(); ++i)
      marked[i] = e.dictionary.m_dictionary->text_rereads_typed_syllables(m_top_text + items[i].value.suffix_text, raw);
  }
  std::int32_t winner = -1;
  std::int32_t runner = -1;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(items.size()); ++i) {
    if (marked[static_cast<std::size_t>(i)]) continue;
    const std::int32_t s = items[static_cast<std::size_t>(i)].score;
    // A displaced winner becomes the runner-up. The strict comparison keeps the earlier of two
    // equal items in front, but the margin test then refuses the tie.
    if (winner < 0 || s > items[static_cast<std::size_t>(winner)].score) {
      runner = winner;
      winner = i;
    } else if (runner < 0 || s > items[static_cast<std::size_t>(runner)].score) {
      runner = i;
    }
  }
  if (winner < 0) return -1;
  const TkxLongCompletionScoredItem& w = items[static_cast<std::size_t>(winner)];
  if (runner >= 0 && static_cast<std::int64_t>(w.score) - items[static_cast<std::size_t>(runner)].score < kMargin)
    return -1;
  // Compares the winner's model score in the full context with its score after its anchor alone.
  // At -500 against -400 it is vetoed, since -500 + 96 = -404 is lower; at -496 it passes. A veto
  // ends the search and does not promote the runner-up. Without both scores there is no veto.
  if (lm_ok && lm[static_cast<std::size_t>(winner)] != 0) {
    TkxIntArray bare;
    if (e.get_char_lm_scores_cached({w.value.suffix_text}, bare, 2, w.value.anchor_text) && bare.size() == 1 &&
        static_cast<std::int64_t>(lm[static_cast<std::size_t>(winner)]) + kContextVeto < bare[0])
      return -1;
  }
  return winner;
}

bool TkxLongCompletionCall::run(const TkxOneKeyCompletion& current, TkxOneKeyCompletion& completion,
                                std::int32_t& score) {
  const TkxCompletionParts& e = m_e;
  // The repaired page is tried first, because take_visible_page() steps aside once it has been
  // adopted.
  if (e.dictionary.m_dictionary) adopt_repaired_anchor_list();
  take_visible_page();
  // In repaired-prefix mode an ordinary list does not belong to the repaired syllables, so nothing
  // is offered unless the repaired page was adopted.
  if (tab_repaired_prefix_enabled(e) && !m_repaired) return false;
  if (!e.dictionary.m_dictionary || syllable_count() < kMinSyllables || m_prefix.empty() || m_list.empty() ||
      !is_full_long_candidate(0))
    return false;
  std::u16string top_path;
  if (!find_anchors(top_path)) return false;

  std::vector<TkxLongCompletionScoredItem> items = stored_completions();
  if (items.empty()) return false;
  TkxIntArray lm;
  const bool lm_ok = score_in_context(items, current, lm);
  if (e.completion.m_debug_capture_long_one_key_completion_pool) capture_long_completion_pool(items, top_path);
  const std::int32_t winner = choose_winner(items, lm, lm_ok);
  if (winner < 0) return false;

  const TkxLongCompletionScoredItem& w = items[static_cast<std::size_t>(winner)];
  const std::u16string suffix_pinyin = normalize_lookup_key(w.value.suffix_pinyin);
  // Without a reading for the suffix, the full pinyin would be no longer than the typed prefix.
  if (suffix_pinyin.empty()) return false;
  completion = {};
  completion.anchor_text = m_top_text;
  completion.suffix_text = w.value.suffix_text;
  completion.anchor_path = w.anchor.path_text;
  completion.text = m_top_text + w.value.suffix_text;
  completion.full_pinyin = m_prefix + suffix_pinyin;
  completion.path_text = top_path + kx_path_separator + w.value.suffix_path;
  completion.weight = w.value.evidence;
  completion.popularity_prior = 0;
  completion.source_count = w.value.source_count;
  completion.feedback_count = w.value.feedback_count;
  completion.feedback_reject_count = w.value.feedback_reject_count;
  completion.prefix_anchored = true;
  completion.source = okcs_long_transition;
  score = w.score;
  return true;
}

}  // namespace

// Evidence 560, five sources and two segments give 4480 + 15 + 48 = 4543. Feedback counts stop at
// eight, so accepts add at most 768 and rejects take off at most 704. The 64-bit sum avoids
// overflow before the clamp.
std::int32_t long_completion_base_score(const TkxLongOneKeyCompletion& value, std::int32_t anchor_segments) {
  const std::int64_t s = 8LL * value.evidence + 3LL * std::min(value.source_count, 64) + 24LL * anchor_segments +
                         96LL * std::min(value.feedback_count, 8) - 88LL * std::min(value.feedback_reject_count, 8);
  return clamp_completion_score(s);
}

// Rejects may exceed accepts by six: with two accepts, eight rejects are still admitted and nine
// are not. The sum is widened so that a large count cannot overflow.
bool long_completion_admitted(const TkxLongOneKeyCompletion& value) {
  return value.evidence >= 560 && value.source_count >= 5 && !trim_view(value.suffix_text).empty() &&
         static_cast<std::int64_t>(value.feedback_reject_count) <= static_cast<std::int64_t>(value.feedback_count) + 6;
}

// Joins the last n segments, provided they are all exact; for A, B, C and n = 2 the result is B
// and C. Every tail contains the last segment, so if that one is inexact no length works. The
// output is empty on failure.
bool tail_anchor_path(const TkxLongCompletionPathAnalysis& analysis, std::int32_t n, std::u16string& anchor_path) {
  anchor_path.clear();
  const auto count = static_cast<std::int32_t>(analysis.segments.size());
  if (!analysis.valid || n < 1 || n > count || analysis.exact_segments.size() != analysis.segments.size()) return false;
  for (std::int32_t i = count - n; i < count; ++i) {
    if (!analysis.exact_segments[static_cast<std::size_t>(i)]) {
      anchor_path.clear();
      return false;
    }
    if (!anchor_path.empty()) anchor_path += kx_path_separator;
    anchor_path += analysis.segments[static_cast<std::size_t>(i)];
  }
  return true;
}

// Makes no offer when nothing is found; a caller that wants the old proposal gone must clear it
// first.
void offer_refreshed_long_completion(const TkxCompletionParts& e, const TkxPinyinParseResult& syllables,
                                     const std::u16string& query_prefix, const TkxOneKeyCompletion& current) {
  TkxOneKeyCompletion found;
  std::int32_t score = kx_no_score;
  if (try_refresh_long_one_key_completion(e, syllables, query_prefix, current, found, score))
    e.completion.offer(std::move(found), query_prefix, score);
}

// The outputs are reset before current is read, so current must not be the same object as
// completion. On failure they stay empty and kx_no_score.
bool try_refresh_long_one_key_completion(const TkxCompletionParts& e, const TkxPinyinParseResult& syllables,
                                         const std::u16string& query_prefix, const TkxOneKeyCompletion& current,
                                         TkxOneKeyCompletion& completion, std::int32_t& score) {
  completion = {};
  score = kx_no_score;
  TkxLongCompletionCall call(e, syllables, query_prefix);
  TkxOneKeyCompletion found;
  std::int32_t found_score = kx_no_score;
  if (!call.run(current, found, found_score)) return false;
  completion = std::move(found);
  score = found_score;
  return true;
}

// Looks for a long completion for the page on screen, at most once in a row for the same
// composition and lookup key. It acts only on the first page, with nothing pending or confirmed,
// and does not displace a proposal from another source.
void refresh_visible_long_completion(const TkxCompletionParts& e, TkxTabBaseMemory& memory) {
  const TkxVisibleCacheState& v = e.visible;
  if (e.paging.m_page_index != 0 || !e.dictionary.m_dictionary || e.pending_commit.m_has_pending_commit ||
      !e.confirmed.m_confirmed_text.empty() || !e.visible_cache_matches(e.effective_page_size()) ||
      v.m_visible_candidates_cache.empty())
    return;
  TkxOneKeyCompletionState& c = e.completion;
  // The control character keeps the two parts apart, so that ab with c and a with bc give
  // different keys.
  const std::u16string key = e.composition.m_composition_text + u'\u0001' + e.last_lookup.m_last_lookup_key;
  if (key == memory.m_visible_completion_key) return;
  // Stored before the remaining checks, so a pass that stops at one of them is not repeated until
  // the key changes.
  memory.m_visible_completion_key = key;
  if (!c.m_one_key_completion.text.empty() && c.m_one_key_completion.source != okcs_long_transition) return;
  const TkxPinyinParseResult syllables = e.split_query_syllables(e.composition.m_composition_text, false);
  std::u16string top_text;
  // The first uncommented row with one text unit per syllable counts as the top, after its Tab
  // text has been resolved.
  for (const TkxCandidate& row : v.m_visible_candidates_cache) {
    const std::u16string text = trim(row.text);
    if (trim_view(row.comment).empty() && !text.empty() &&
        e.count_text_units(text) == static_cast<std::int32_t>(syllables.size())) {
      top_text = e.resolve_short_phrase_tab_text(text);
      break;
    }
  }
  if (top_text.empty()) return;
  // A request already standing for this top means the work has been done, so the proposal is left
  // untouched.
  if (c.m_has_long_neural_completion_request &&
      same_text_ascii_ci(c.m_long_neural_completion_request.top1_text, top_text))
    return;
  // Copied before the clear below, because scoring needs the shown completion to grant its bonus.
  // If nothing is found, the old proposal stays cleared.
  const TkxOneKeyCompletion current = c.m_one_key_completion;
  const std::u16string prefix = normalize_lookup_key(e.composition.m_composition_text);
  e.clear_one_key_completion();
  offer_refreshed_long_completion(e, syllables, prefix, current);
}

}  // namespace kx
