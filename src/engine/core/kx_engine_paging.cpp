// Candidate paging and page snapshots: the page index and selection, the
// rules that keep them inside the list, the snapshots and page activation
// the host uses for its page strip and mouse selection, and the accessors it
// reads after each key. None of this runs the lookup; only the display text
// may run the display pipeline, when the visible page is not current.
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_output_script.h"
#include "engine/core/kx_engine_paging.h"

namespace kx {
namespace {

// True in the modes where cut_page slices the list or the pool without first asking whether the
// long pool matches.
bool quick_or_wubi_page(const TkxEngineState& e) {
  return quick_input_state_active(e.m_quick_input) || e.wubi.m_wubi_page;
}

// The page rows (and their source indices) without running the display
// pipeline; false when no source can serve the page.
bool cut_page(TkxEngineState& e, std::int32_t page_index, bool pool_for_quick_input, TkxCandidateList& page,
              std::vector<std::int32_t>& sources) {
  // Cleared before any source is tried, so a false return leaves both arrays empty;
  // get_candidate_page_snapshot relies on this because it ignores the result.
  page.clear();
  sources.clear();
  const std::int32_t p = effective_page_size(e);
  // The visible cache holds the rows of the current page alone, so it can't serve another index,
  // and it must have been built for the same page size.
  if (page_index == e.paging.m_page_index && visible_cache_matches(e, p)) {
    page = e.visible.m_visible_candidates_cache;
    sources = e.visible.m_visible_candidate_source_indices_cache;
    return true;
  }
  if (quick_or_wubi_page(e)) {
    // In these modes the pool mirrors m_candidates with identity indices.
    const TkxCandidateList& list =
        pool_for_quick_input ? e.visible.m_long_visible_candidate_pool_cache : e.candidates.working_list();
    // The source indices come from the pool even when the rows come from the working list, which
    // is right only while both have the same order and length.
    slice_candidate_page(list, e.visible.m_long_visible_candidate_pool_source_indices_cache, page_index, p, page,
                         sources);
    return true;
  }
  if (long_visible_pool_cache_matches(e, p)) {
    slice_candidate_page(e.visible.m_long_visible_candidate_pool_cache,
                         e.visible.m_long_visible_candidate_pool_source_indices_cache, page_index, p, page, sources);
    return true;
  }
  return false;
}

}  // namespace

// Counts the pool when it matches because cut_page takes its rows from that pool; counting the
// list instead could give a page total that disagrees with the rows.
std::int32_t current_page_count(TkxEngineState& e, std::int32_t page_size) {
  const std::size_t total = long_visible_pool_cache_matches(e, page_size)
                                ? e.visible.m_long_visible_candidate_pool_cache.size()
                                : e.candidates.working_list().size();
  return candidate_page_count(static_cast<std::int32_t>(total), page_size);
}

// Counts the rows of the current page. The visible cache is asked first since its size is the
// number of rows really shown; otherwise the count is worked out from the total and m_page_index.
std::int32_t paging_candidate_count(TkxEngineState& e, std::int32_t page_size) {
  if (visible_cache_matches(e, page_size))
    return static_cast<std::int32_t>(e.visible.m_visible_candidates_cache.size());
  const std::size_t total = long_visible_pool_cache_matches(e, page_size)
                                ? e.visible.m_long_visible_candidate_pool_cache.size()
                                : e.candidates.working_list().size();
  return candidate_page_item_count(static_cast<std::int32_t>(total), e.paging.m_page_index, page_size);
}

void show_list_from_first_page(TkxEngineState& e, TkxCandidateList list) {
  e.composition.m_composition_decoded_as_whole = false;
  e.last_lookup.m_last_lookup_key = e.composition.m_composition_text;
  e.candidates.m_candidates = std::move(list);
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  e.paging.m_candidate_navigation_started = false;
  e.paging.m_candidate_paging_expanded = false;
  // Copied from m_candidates, not from list, which has been moved from by now.
  e.visible.m_long_visible_candidate_pool_cache = e.candidates.m_candidates;
  e.visible.m_long_visible_candidate_pool_source_indices_cache.clear();
  // Identity indices: three rows give 0, 1, 2. cut_page depends on this pairing in the quick input
  // and Wubi modes.
  for (std::size_t i = 0; i < e.candidates.m_candidates.size(); ++i)
    e.visible.m_long_visible_candidate_pool_source_indices_cache.push_back(static_cast<std::int32_t>(i));
}

// The page index is settled before the selection, because paging_candidate_count reads it. With 3
// pages, index 5 becomes 2; if that page has 2 rows, selection 4 becomes 1.
void clamp_page_selection(TkxEngineState& e) {
  const std::int32_t p = effective_page_size(e);
  const std::int32_t pages = current_page_count(e, p);
  // Without this return, an empty list would set the page index to pages - 1, which is -1.
  if (pages == 0) {
    e.paging.m_page_index = 0;
    e.paging.m_selected_index = 0;
    return;
  }
  if (e.paging.m_page_index < 0) e.paging.m_page_index = 0;
  if (e.paging.m_page_index >= pages) e.paging.m_page_index = pages - 1;
  const std::int32_t n = paging_candidate_count(e, p);
  // The n == 0 test has to come first: with no rows, selection 0 would pass the >= n test and
  // become -1.
  if (n == 0 || e.paging.m_selected_index < 0)
    e.paging.m_selected_index = 0;
  else if (e.paging.m_selected_index >= n)
    e.paging.m_selected_index = n - 1;
}

std::int32_t get_page_count(TkxEngineState& e) { return current_page_count(e, effective_page_size(e)); }

bool move_candidate_page(TkxEngineState& e, std::int32_t delta) {
  // Summed in 64 bits so that a large delta can't overflow before the range check.
  const std::int64_t target = static_cast<std::int64_t>(e.paging.m_page_index) + delta;
  // A move past either end is refused, not clamped or wrapped, and leaves the state as it was:
  // with 3 pages, index 2 and delta 1 give target 3 and false.
  if (target < 0 || target >= get_page_count(e)) return false;
  // The row stays selected across pages when expanding on paging is configured and the strip is
  // already expanded or the long pool is ready; otherwise the new page starts at its first row.
  const bool keep_selection =
      e.settings.m_config.candidate_expand_on_paging &&
      (e.paging.m_candidate_paging_expanded || long_visible_pool_cache_matches(e, effective_page_size(e)));
  e.paging.m_candidate_navigation_started = true;
  e.paging.m_page_index = static_cast<std::int32_t>(target);
  // While the raw input is selected, build_display_text shows the raw composition in place of a
  // candidate, so turning the page has to end that.
  set_raw_input_selected(e, false);
  if (keep_selection)
    clamp_page_selection(e);
  else
    e.paging.m_selected_index = 0;
  return true;
}

bool next_page(TkxEngineState& e) { return move_candidate_page(e, 1); }
bool prev_page(TkxEngineState& e) { return move_candidate_page(e, -1); }

// A request to expand takes effect only if the configuration allows it and there is more than one
// page. Collapsing works in every case, skips the page count, and leaves
// m_candidate_navigation_started as it was.
void set_candidate_paging_expanded(TkxEngineState& e, bool expanded) {
  e.paging.m_candidate_paging_expanded =
      expanded && e.settings.m_config.candidate_expand_on_paging && get_page_count(e) > 1;
  if (e.paging.m_candidate_paging_expanded) e.paging.m_candidate_navigation_started = true;
}

std::u16string get_composition_text(const TkxEngineState& e) { return e.composition.shown_text(); }

std::u16string build_display_text(TkxEngineState& e) {
  if (e.composition.m_composition_text.empty() && e.confirmed.m_confirmed_text.empty()) return {};
  if (e.raw_input.m_raw_input_selected) return e.confirmed.m_confirmed_text + raw_composition_text(e);
  std::u16string tail;
  if (!e.composition.m_composition_text.empty()) {
    // Clamped before the page is fetched, so that the rows and the selection belong to a page
    // index inside the list.
    clamp_page_selection(e);
    const TkxCandidateList page =
        visible_cache_matches(e, effective_page_size(e)) ? e.visible.m_visible_candidates_cache : get_candidates(e);
    // Checked again because the fetched page may be shorter than the count used for clamping; the
    // composition text then stands in for the missing row.
    if (e.paging.m_selected_index >= 0 && static_cast<std::size_t>(e.paging.m_selected_index) < page.size())
      tail = page[static_cast<std::size_t>(e.paging.m_selected_index)].text;
    else
      tail = get_composition_text(e);
  }
  return e.confirmed.m_confirmed_text + tail;
}

// Leaves the current page index and selection alone. A page that can't be cut comes back empty,
// just like one with no rows.
TkxCandidateList TkxEngine::get_candidate_page_snapshot(std::int32_t page_index) {
  TkxEngineState& e = *m_state;
  TkxCandidateList page;
  std::vector<std::int32_t> sources;
  cut_page(e, page_index, false, page, sources);
  // Only the text of the copied rows is converted; the cached rows and the comments keep their
  // script.
  if (e.settings.m_config.traditional_script())
    for (TkxCandidate& row : page) row.text = simplified_to_traditional_text(row.text);
  return page;
}

bool TkxEngine::activate_candidate_page(std::int32_t page_index, std::int32_t selected_index) {
  TkxEngineState& e = *m_state;
  // Done before the checks below, so the deferred page is forgotten even when the activation
  // fails.
  forget_deferred_page(e);
  TkxCandidateList page;
  std::vector<std::int32_t> sources;
  if (!cut_page(e, page_index, true, page, sources)) return false;
  // Both refusals come before the first write to the paging state, so a false return keeps the
  // former page and selection.
  if (selected_index < 0 || static_cast<std::size_t>(selected_index) >= page.size()) return false;
  if (page_index != e.paging.m_page_index) {
    e.paging.m_page_index = page_index;
    // Stores the rows just cut as the visible page, so the cache isn't left with those of the page
    // being left.
    store_visible_candidates_cache(e, page, sources, effective_page_size(e));
  }
  e.paging.m_selected_index = selected_index;
  set_raw_input_selected(e, false);
  e.paging.m_candidate_navigation_started = true;
  return true;
}

void TkxEngine::set_candidate_paging_expanded(bool expanded) { kx::set_candidate_paging_expanded(*m_state, expanded); }

// Reports 0 when there are no pages without resetting the stored index, and does not clamp it
// otherwise.
std::int32_t TkxEngine::get_page_index() {
  return kx::get_page_count(*m_state) == 0 ? 0 : m_state->paging.m_page_index;
}

std::int32_t TkxEngine::get_page_count() { return kx::get_page_count(*m_state); }

std::int32_t TkxEngine::get_selected_index() {
  if (m_state->candidates.m_candidates.empty()) return 0;
  // This getter can write: an index that is out of range is corrected in the paging state before
  // it is returned.
  clamp_page_selection(*m_state);
  return m_state->paging.m_selected_index;
}

bool TkxEngine::next_page() {
  forget_deferred_page(*m_state);
  return kx::next_page(*m_state);
}
bool TkxEngine::prev_page() {
  forget_deferred_page(*m_state);
  return kx::prev_page(*m_state);
}

std::u16string TkxEngine::get_composition_text() const { return kx::get_composition_text(*m_state); }

// Tests for a Wubi code, not the m_wubi_page flag that quick_or_wubi_page reads, so the two
// functions can't stand in for each other.
bool TkxEngine::quick_input_active() const {
  return quick_input_state_active(m_state->m_quick_input) || !m_state->wubi.m_wubi_code.empty();
}

std::u16string TkxEngine::candidate_selection_keys() const {
  const TkxQuickInputState& quick = m_state->m_quick_input;
  // The letters need at least two generated candidates: a size of 1 fails the test, 2 passes.
  if (quick.kind == qik_number) return quick.generated.size() > 1 ? u"abcd" : u"";
  if (quick.kind == qik_address) return u"";
  return u"123456789";
}

std::u16string TkxEngine::get_last_lookup_key() const { return m_state->last_lookup.m_last_lookup_key; }

std::u16string TkxEngine::get_display_text() {
  std::u16string text = build_display_text(*m_state);
  // Converts the finished string, so confirmed text, raw input and candidate alike are changed in
  // the copy while the stored confirmed text keeps its script.
  if (m_state->settings.m_config.traditional_script()) text = simplified_to_traditional_text(text);
  return text;
}

// Counts UTF-16 units of the stored text, before any script conversion; a character outside the
// basic plane counts as 2.
std::int32_t TkxEngine::get_confirmed_length() const {
  return static_cast<std::int32_t>(m_state->confirmed.m_confirmed_text.size());
}

TkxOneKeyCompletion TkxEngine::get_one_key_completion() {
  TkxOneKeyCompletion completion = compute_one_key_completion(*m_state);
  if (m_state->settings.m_config.traditional_script())
    completion.text = simplified_to_traditional_text(completion.text);
  return completion;
}

}  // namespace kx
