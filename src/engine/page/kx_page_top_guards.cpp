/*
 * Holds chosen texts in place while the candidate list and the page are reordered. State travels
 * in the page frame: one function copies the top candidate with its segment path, another records
 * an ordered set of texts, and the restoring functions read these back, so the recording calls
 * must come first. Rows are matched by trimmed text, ignoring ASCII case, among complete
 * candidates. Moves are carried over to the parallel paths or page sources to keep indexes
 * aligned. The four-character promotion uses no recorded top or order, just the page and pair
 * evidence.
 */
#include "engine/page/kx_page_top_guards.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

bool is_pair_text(const TkxPageServices& e, const TkxPageFrame& frame, const std::u16string& t) {
  return e.is_short_two_single_pair_text(frame.query_key, t) || e.is_short_three_exact_pair_text(frame.query_key, t);
}

bool exact_list_has_complete_text(const TkxCandidateList& exact, const std::u16string& t) {
  for (const TkxCandidate& entry : exact)
    if (entry.is_complete() && same_text_ascii_ci(trim_view(entry.text), t)) return true;
  return false;
}

// The first complete row of m_candidates with the text, or -1.
std::int32_t complete_row_of(const TkxCandidateList& list, const std::u16string& t) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), t)) return static_cast<std::int32_t>(i);
  return -1;
}

}  // namespace

// Resets the flag before the early returns, so a later restore does nothing unless this call found
// a pair text on top of the first page. The candidate is copied whole, since its row may be gone
// by then.
void remember_protected_pair_top(const TkxPageServices& e, TkxPageFrame& frame) {
  frame.has_protected_pair_top = false;
  frame.protected_pair_top_path.clear();
  const TkxCandidateList& list = e.list;
  if (e.paging.m_page_index != 0 || list.empty() || !list[0].is_complete()) return;
  const std::u16string t = trim(list[0].text);
  if (t.empty() || !is_pair_text(e, frame, t)) return;
  frame.has_protected_pair_top = true;
  frame.protected_pair_top = list[0];
  const TkxStringArray& paths = e.segment_paths.working_paths();
  if (!paths.empty()) frame.protected_pair_top_path = paths[0];
}

void collect_short_exact_complete_texts(const TkxPageServices& e, TkxPageFrame& frame) {
  frame.short_exact_complete_texts.clear();
  const std::u16string& q = frame.query_key;
  TkxCandidateList exact;
  if (!frame.short_exact || !e.provider || q.empty() || !lookup_exact_display_cached(e, q, exact)) return;
  for (const TkxCandidate& c : e.list) {
    const std::u16string t = trim(c.text);
    if (t.empty() || !c.is_complete() || e.count_text_units(t) != frame.syllable_count) continue;
    if (!is_pair_text(e, frame, t) && !exact_list_has_complete_text(exact, t)) continue;
    bool listed = false;
    // Texts differing only in ASCII case count as one, and the first is kept; this also gives each
    // recorded text a row of its own when the order is restored.
    for (const std::u16string& s : frame.short_exact_complete_texts) listed = listed || same_text_ascii_ci(s, t);
    if (!listed) frame.short_exact_complete_texts.push_back(t);
  }
}

void restore_short_exact_complete_order(const TkxPageServices& e, TkxPageFrame& frame) {
  if (frame.short_exact_complete_texts.size() < 2) return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  TkxCandidateList recorded;
  TkxStringArray recorded_paths;
  std::vector<std::size_t> slots;
  // Copies the rows before any is overwritten. If the recorded order is A, B, C and they now stand
  // at rows 3, 2 and 0, the sorted slots 0, 2 and 3 receive A, B and C. Other rows don't move, and
  // texts no longer in the list are skipped.
  for (const std::u16string& t : frame.short_exact_complete_texts) {
    const std::int32_t row = complete_row_of(list, t);
    if (row < 0) continue;
    const std::size_t i = static_cast<std::size_t>(row);
    recorded.push_back(list[i]);
    recorded_paths.push_back(i < paths.size() ? paths[i] : std::u16string());
    slots.push_back(i);
  }
  if (recorded.size() < 2) return;
  std::sort(slots.begin(), slots.end());
  for (std::size_t k = 0; k < slots.size(); ++k) {
    list[slots[k]] = recorded[k];
    if (slots[k] < paths.size()) paths[slots[k]] = recorded_paths[k];
  }
}

void restore_protected_pair_top(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!frame.has_protected_pair_top) return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  const std::int32_t row = complete_row_of(list, trim(frame.protected_pair_top.text));
  if (row < 0) {
    list.insert(list.begin(), frame.protected_pair_top);
    // The list already holds the new row here. With 3 rows and 1 path, paths grow to 2 and the
    // insertion makes 3, so each row has a path again.
    if (paths.size() + 1 < list.size()) paths.resize(list.size() - 1);
    paths.insert(paths.begin(), frame.protected_pair_top_path);
  } else if (row > 0) {
    const std::size_t i = static_cast<std::size_t>(row);
    std::rotate(list.begin(), list.begin() + row, list.begin() + row + 1);
    if (i < paths.size()) std::rotate(paths.begin(), paths.begin() + row, paths.begin() + row + 1);
  }
  list[0].display_kind = cdk_lm_compound;
}

void restore_protected_pair_top_on_page(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!frame.has_protected_pair_top || e.paging.m_page_index != 0) return;
  TkxCandidateList& page = frame.page;
  TkxIntArray& sources = frame.page_sources;
  const std::u16string t = trim(frame.protected_pair_top.text);
  std::size_t p = 0;
  std::int32_t s = -1;
  while (p < page.size() && !(page[p].is_complete() && same_text_ascii_ci(trim_view(page[p].text), t))) ++p;
  if (p < page.size()) {
    s = p < sources.size() ? sources[p] : -1;
  } else {
    s = complete_row_of(e.list, t);
    // With no room left, the last entry's slot is reused and that entry drops out; an empty page
    // grows whatever page_size says.
    if (static_cast<std::int32_t>(page.size()) < frame.page_size || page.empty()) {
      page.emplace_back();
      sources.resize(page.size(), -1);
    }
    p = page.size() - 1;
  }
  sources.resize(page.size(), -1);
  // Moves the entries before p down one place, over slot p, which frees the front for the
  // remembered copy.
  for (std::size_t i = p; i > 0; --i) {
    page[i] = std::move(page[i - 1]);
    sources[i] = sources[i - 1];
  }
  page[0] = frame.protected_pair_top;
  page[0].display_kind = cdk_lm_compound;
  sources[0] = s;
}

void promote_pair_evidence_four_char_top(const TkxPageServices& e, TkxPageFrame& frame) {
  TkxCandidateList& page = frame.page;
  if (frame.syllable_count != 4 || page.size() < 2 || frame.page_sources.size() != page.size()) return;
  TkxCandidateList exact;
  lookup_exact_display_cached(e, frame.query_key, exact);
  // A complete user entry for the key ends the promotion, however strong the pair evidence is.
  for (const TkxCandidate& entry : exact)
    if (entry.is_complete() && entry.source == cs_user) return;
  std::size_t best = page.size();
  std::int32_t best_evidence = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::u16string t = trim(page[i].text);
    if (!page[i].is_complete() || e.count_text_units(t) != 4) continue;
    if (!exact.empty() && !exact_list_has_complete_text(exact, t)) continue;
    std::u16string path;
    std::int32_t evidence = 0;
    if (!e.get_four_syllable_pair_evidence(frame.query_key, t, path, evidence)) continue;
    // Higher evidence wins, then higher score; a full tie leaves the earlier entry.
    if (best == page.size() || evidence > best_evidence ||
        (evidence == best_evidence && page[i].score > page[best].score)) {
      best = i;
      best_evidence = evidence;
    }
  }
  if (best == page.size() || best == 0) return;
  // When the key has exact entries, evidence must reach 1000: 999 leaves the page as it is.
  if (!exact.empty() && best_evidence < 1000) return;
  move_page_entry(frame, best, 0);
}

}  // namespace kx
