/*
 * Fills a page with rows taken from the candidate list and, at the end, stores its top entries for
 * later use. fill_page_window places the window, then rebuilds page and page_sources in step, so
 * the same index in both names one entry and its row in the list. write_back_page_top depends on
 * that pairing to get from the page's top back to its row, so it needs a filled frame.
 */
#include "engine/page/kx_page_window.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/page/kx_page_admission.h"
#include "engine/page/kx_page_protection.h"

namespace kx {

TkxStringMap<bool> one_syllable_complete_texts(const TkxPageServices& e, TkxPageFrame& frame) {
  TkxStringMap<bool> complete_texts;
  if (frame.syllable_count != 1 && e.last_lookup.m_last_lookup_syllable_count != 1) return complete_texts;
  for (const TkxCandidate& candidate : e.list) {
    // The list is read-only here, so the cleaning for the page works on a copy.
    TkxCandidate c = candidate;
    normalize_page_candidate(e, frame, c);
    const std::u16string t = trim(c.text);
    if (!t.empty() && trim_view(c.comment).empty()) complete_texts.emplace(ascii_lower(t), true);
  }
  return complete_texts;
}

void fill_page_window(const TkxPageServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  const std::int32_t total = static_cast<std::int32_t>(list.size());
  const std::int32_t size = frame.page_size;
  const std::int32_t page_index = e.paging.m_page_index;
  // The product is taken in 64 bits so that a large page index cannot overflow before the clamps
  // below.
  std::int64_t start = static_cast<std::int64_t>(page_index) * size;
  frame.page_shift = 0;
  if (page_index > 0) {
    frame.page_shift = count_reduplicated_beyond_first_page(e, frame);
    if (frame.page_shift > 0) start = std::max<std::int64_t>(0, start - frame.page_shift);
  }
  frame.window_start = static_cast<std::int32_t>(std::min<std::int64_t>(start, total));
  // The end is inclusive: 20 rows, page index 2 and size 9 give 18 to 19, and an empty list gives
  // 0 to -1.
  frame.window_end = static_cast<std::int32_t>(std::min<std::int64_t>(start + size - 1, total - 1));

  const TkxStringMap<bool> complete_texts = one_syllable_complete_texts(e, frame);
  frame.page.clear();
  frame.page_sources.clear();
  TkxStringMap<bool> page_keys;
  const bool later_page = page_index > 0;
  // The page's size ends the loop, not window_end, so rows from beyond the window take the place
  // of those skipped.
  for (std::int64_t i = start; i < total && static_cast<std::int32_t>(frame.page.size()) < size; ++i) {
    TkxCandidate c;
    if (!admit_page_candidate(e, frame, static_cast<std::int32_t>(i), later_page, c)) continue;
    const std::u16string k = ascii_lower(trim_view(c.text));
    if (k.empty()) continue;
    if (!trim_view(c.comment).empty() && complete_texts.count(k) > 0) continue;
    // A text already on the page fails to insert, so its first admitted row stays.
    if (!page_keys.emplace(k, true).second) continue;
    frame.page.push_back(std::move(c));
    frame.page_sources.push_back(static_cast<std::int32_t>(i));
  }
}

void write_back_page_top(const TkxPageServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& list = e.list;
  if (!frame.page.empty() && trim_view(frame.page[0].comment).empty() &&
      count_text_units(trim_view(frame.page[0].text)) == frame.syllable_count && !frame.page_sources.empty()) {
    const std::int32_t s = frame.page_sources[0];
    if (s >= 0 && static_cast<std::size_t>(s) < list.size()) {
      const std::u16string path = e.get_candidate_segment_path(list[static_cast<std::size_t>(s)], s);
      if (count_path_segments(path) > 1) {
        e.remember_ranked_top(frame.query_key, path);
      }
    }
  }
  TkxVisibleCacheState& v = e.visible_pool();
  if (!frame.page_changed || !e.long_visible_pool_cache_matches(frame.page_size)) return;
  // The smallest of all the sizes keeps every index below in bounds, and an empty page writes
  // nothing.
  const std::size_t n = std::min({std::size_t{2}, frame.page.size(), frame.page_sources.size(),
                                  v.m_long_visible_candidate_pool_cache.size(),
                                  v.m_long_visible_candidate_pool_source_indices_cache.size()});
  for (std::size_t i = 0; i < n; ++i) {
    v.m_long_visible_candidate_pool_cache[i] = frame.page[i];
    v.m_long_visible_candidate_pool_source_indices_cache[i] = frame.page_sources[i];
  }
}

}  // namespace kx
