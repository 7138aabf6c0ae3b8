/*
 * Edits a visible page held as two parallel arrays: the candidates, and the index of each in the
 * working list. One path converts the page to traditional script and merges rows that become
 * equal; the other moves or inserts a candidate at a position, on the page and also in the long
 * visible pool when that cache matches. Both paths change the two arrays in step, because the
 * index is what leads from a page row back to its working-list row.
 */
#include "engine/core/kx_engine_page_placement.h"

#include <algorithm>
#include <stdexcept>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_output_script.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

void convert_visible_page_to_traditional(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources) {
  if (page.size() != sources.size()) throw std::invalid_argument("Visible candidate/source count mismatch");
  TkxCandidateList& list = e.candidates.working_list();
  TkxStringArray& paths = e.segment_paths.working_paths();
  std::size_t kept = 0;
  // Compacts in place: kept never passes i, so writing page[kept] cannot overwrite a row that is
  // still unread.
  for (std::size_t i = 0; i < page.size(); ++i) {
    TkxCandidate entry = std::move(page[i]);
    const std::int32_t s = sources[i];
    const std::u16string converted = simplified_to_traditional_text(entry.text);
    if (converted != entry.text) {
      // Only the row the entry still names takes the converted text.
      if (s >= 0 && static_cast<std::size_t>(s) < list.size() && list[static_cast<std::size_t>(s)].text == entry.text) {
        // The row and its path are converted together so they stay in one script. The paths may be
        // fewer than the rows, hence the separate bound check.
        list[static_cast<std::size_t>(s)].text = converted;
        if (static_cast<std::size_t>(s) < paths.size())
          paths[static_cast<std::size_t>(s)] = simplified_to_traditional_text(paths[static_cast<std::size_t>(s)]);
      }
      entry.text = converted;
    }
    // Different simplified texts can convert to the same traditional text. The first row with a
    // given text and comment wins, and a later one is dropped with its source index.
    bool repeated = false;
    for (std::size_t j = 0; j < kept && !repeated; ++j)
      repeated = page[j].text == entry.text && page[j].comment == entry.comment;
    if (repeated) continue;
    page[kept] = std::move(entry);
    sources[kept] = s;
    ++kept;
  }
  page.resize(kept);
  sources.resize(kept);
}

std::u16string variant_candidate_dedup_key(const TkxEngineState& e, const TkxCandidate& candidate,
                                           const std::u16string& comment) {
  if (!e.settings.m_config.traditional_script()) return candidate_dedup_key(candidate, comment);
  // Converts a copy, so the key matches the text as shown while the candidate stays in simplified
  // script.
  TkxCandidate shown = candidate;
  shown.text = simplified_to_traditional_text(candidate.text);
  return candidate_dedup_key(shown, comment);
}

namespace {

// The placement on one list; the page's final cut only when cut is set.
void place_in_list(TkxEngineState& e, TkxCandidateList& list, TkxIntArray& sources, const TkxCandidate& candidate,
                   std::int32_t source_index, std::int32_t page_size, std::int32_t exact_length_units,
                   std::int32_t position, bool cut) {
  const std::size_t before = list.size();
  TkxCandidate entry = candidate;
  std::int32_t entry_source = source_index;
  const std::u16string text = trim(candidate.text);
  // An uncommented row with the same trimmed text is moved, not duplicated, and keeps its own
  // fields and source index; the passed candidate is used only if there is no such row.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!trim_view(list[i].comment).empty() || trim(list[i].text) != text) continue;
    entry = list[i];
    entry_source = sources[i];
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // Clamped after the erase, when the list may be one shorter. On a list of 5, position 9 appends
  // and a negative position goes to the front.
  const std::size_t at =
      static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(list.size())));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(at), entry_source);
  // Keeps at most two uncommented rows of exactly this length, in order. For length 4, rows of 4,
  // 4, 2 and 4 units lose the last one. Zero turns the limit off.
  if (exact_length_units > 0) {
    std::int32_t full = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::u16string t = trim(list[i].text);
      const bool full_length =
          trim_view(list[i].comment).empty() && !t.empty() && count_text_units(e, t) == exact_length_units;
      if (full_length && ++full > 2) continue;
      if (kept != i) {
        list[kept] = std::move(list[i]);
        sources[kept] = sources[i];
      }
      ++kept;
    }
    list.resize(kept);
    sources.resize(kept);
  }
  // Cuts only a page that was already full and grew. With page_size 5, a page of 5 that became 6
  // loses its last row, while one of 3 may stay at 4.
  if (cut && list.size() > before && static_cast<std::int64_t>(before) >= page_size) {
    list.resize(before);
    sources.resize(before);
  }
}

}  // namespace

void place_candidate_on_page_and_pool(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                      const TkxCandidate& candidate, std::int32_t source_index, std::int32_t page_size,
                                      std::int32_t exact_length_units, std::int32_t position) {
  if (page.size() != sources.size()) throw std::invalid_argument("Candidate/source count mismatch");
  TkxVisibleCacheState& v = e.visible;
  // The pool is edited without the cut, so it can grow past the page size. Its two arrays must
  // have equal length because the placement uses one index for both.
  if (long_visible_pool_cache_matches(e, page_size) &&
      v.m_long_visible_candidate_pool_cache.size() == v.m_long_visible_candidate_pool_source_indices_cache.size())
    place_in_list(e, v.m_long_visible_candidate_pool_cache, v.m_long_visible_candidate_pool_source_indices_cache,
                  candidate, source_index, page_size, exact_length_units, position, false);
  place_in_list(e, page, sources, candidate, source_index, page_size, exact_length_units, position, true);
}

void place_complete_text_on_top(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                const std::u16string& text, const std::u16string* path, std::int32_t page_size) {
  place_complete_text_at(e, page, sources, text, path, page_size, 0);
}

void place_complete_text_at(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& text,
                            const std::u16string* path, std::int32_t page_size, std::int32_t position) {
  const auto complete_entry_with_text = [&text](const TkxCandidateList& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].is_complete() && trim(list[i].text) == text) return static_cast<std::int32_t>(i);
    return -1;
  };
  // The page is searched first, then the working list, and a new row is added only if both fail. A
  // hit on the page gives a page position, which is then translated into a working-list index
  // through sources.
  std::int32_t source = complete_entry_with_text(page);
  TkxCandidate placed;
  if (source >= 0) {
    placed = page[static_cast<std::size_t>(source)];
    source = sources[static_cast<std::size_t>(source)];
  } else {
    TkxCandidateList& list = e.candidates.working_list();
    source = complete_entry_with_text(list);
    if (source < 0) {
      TkxCandidate added;
      added.text = text;
      // The new row borrows the score of the row now at the target position: position 7 on a page
      // of 5 uses row 4.
      const std::size_t taken =
          std::min(static_cast<std::size_t>(std::max<std::int32_t>(position, 0)), page.size() - 1);
      added.score = page[taken].score;
      added.source = cs_rule;
      added.display_kind = cdk_default;
      TkxStringArray& paths = e.segment_paths.working_paths();
      // The path is appended only while paths and rows match one to one, and the sizes must be
      // compared before the row is pushed; otherwise the path would land at another row's index.
      if (path && paths.size() == list.size()) paths.push_back(*path);
      list.push_back(added);
      source = static_cast<std::int32_t>(list.size()) - 1;
    }
    placed = list[static_cast<std::size_t>(source)];
  }
  place_candidate_on_page_and_pool(e, page, sources, placed, source, page_size, 0, position);
}

}  // namespace kx
