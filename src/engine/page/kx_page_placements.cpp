/*
 * Puts particular candidates on the first page after it has been filled: a fixed text at the top,
 * whole-key readings and a split-syllable word at the last slot. Each pass finds the candidate's
 * row in the list where there is one and hands candidate, row and position to place, which edits
 * page and page_sources together.
 */
#include "engine/page/kx_page_placements.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// The first complete row of m_candidates with the trimmed text, or -1.
std::int32_t complete_row_with_text(const TkxPageServices& e, const std::u16string& text) {
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text)) return static_cast<std::int32_t>(i);
  return -1;
}

// One past the last entry while the page has room, otherwise its final slot: with a page_size of
// 9, five entries give 5 and nine give 8.
std::int32_t last_slot(const TkxPageFrame& frame) {
  return std::min(static_cast<std::int32_t>(frame.page.size()), frame.page_size - 1);
}

void place(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int32_t source,
           std::int32_t position) {
  // Entries without a known row get -1, so both arrays are equally long before the insertion.
  frame.page_sources.resize(frame.page.size(), -1);
  e.place_candidate_on_page_and_pool(frame.page, frame.page_sources, c, source, frame.page_size, 0,
                                     std::max(0, position));
}

}  // namespace

void place_fixed_top_text(const TkxPageServices& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index != 0) return;
  const std::u16string t = fixed_top_text_of_query(e, frame);
  if (t.empty()) return;
  // Already in place: returning here leaves page_changed untouched.
  if (!frame.page.empty() && frame.page[0].text == t && frame.page[0].comment.empty()) return;
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].text != t || !list[i].comment.empty()) continue;
    const TkxCandidate c = list[i];
    place(e, frame, c, static_cast<std::int32_t>(i), 0);
    frame.page_changed = true;
    return;
  }
}

void keep_whole_key_readings_visible(const TkxPageServices& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index != 0) return;
  const TkxCandidateList readings = e.candidates.m_whole_key_readings;
  for (const TkxCandidate& w : readings) {
    const std::u16string t = trim(w.text);
    bool shown = false;
    for (const TkxCandidate& entry : frame.page)
      if (entry.is_complete() && same_text_ascii_ci(trim_view(entry.text), t)) shown = true;
    if (shown) continue;
    std::int32_t k = complete_row_with_text(e, t);
    if (k < 0) {
      // Its segment path row is not added: the path array may stay shorter.
      e.ranked_list().push_back(w);
      k = static_cast<std::int32_t>(e.list.size()) - 1;
    }
    // Read by index after the append, because push_back can reallocate the list and invalidate
    // earlier references.
    const TkxCandidate c = e.list[static_cast<std::size_t>(k)];
    place(e, frame, c, k, last_slot(frame));
  }
}

void keep_split_syllable_word_visible(const TkxPageServices& e, TkxPageFrame& frame) {
  const TkxCandidateState& s = e.candidates;
  // The word belongs to one composition: it is used only while its key matches the lowercased
  // input and nothing is confirmed yet.
  if (e.paging.m_page_index != 0 || s.m_split_syllable_word.empty() ||
      s.m_split_syllable_word_key != ascii_lower(e.composition.m_composition_text) ||
      !e.confirmed.m_confirmed_text.empty() || !e.composition_is_single_full_syllable())
    return;
  TkxCandidate c = s.m_split_syllable_word.front();
  const std::int32_t i = complete_row_with_text(e, trim(c.text));
  if (i >= 0) c = s.m_candidates[static_cast<std::size_t>(i)];
  // A word without a row in the list is placed with source -1.
  place(e, frame, c, i, last_slot(frame));
}

}  // namespace kx
