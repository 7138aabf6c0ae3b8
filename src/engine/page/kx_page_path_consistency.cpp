/*
 * Drops remembered segment paths of partial candidates that no longer spell their text. One pass
 * goes through the list row by row, the other starts from page entries and finds the rows through
 * page_sources. Both clear the working path row and erase the map entries, since a copy left in
 * either place could be found again.
 */
#include "engine/page/kx_page_path_consistency.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/page/kx_page_long_top.h"

namespace kx {
namespace {

// An empty or one-segment path is never stale, even when its text differs.
bool is_stale(const std::u16string& path, const TkxCandidate& c) {
  return count_path_segments(path) >= 2 && !segment_path_spells_text(path, c.text);
}

}  // namespace

void forget_candidate_segment_path(TkxSegmentPathState& paths, const TkxCandidate& c) {
  const std::u16string key = segment_path_map_key(c.text, c.comment);
  paths.m_current_segment_path_map.erase(key);
  paths.m_current_segment_path_score_map.erase(key);
}

void clear_mismatched_partial_paths(const TkxCandidateList& list, TkxSegmentPathState& paths,
                                    std::int32_t syllable_count) {
  TkxStringArray& rows = paths.working_paths();
  if (syllable_count > 5 || rows.empty()) return;
  for (std::size_t i = 0; i < list.size() && i < rows.size(); ++i) {
    // An empty comment marks a complete candidate, whose path is left alone.
    if (trim_view(list[i].comment).empty() || !is_stale(trim(rows[i]), list[i])) continue;
    rows[i].clear();
    forget_candidate_segment_path(paths, list[i]);
  }
}

void clear_mismatched_page_partial_paths(const TkxCandidateList& list, TkxSegmentPathState& paths,
                                         const TkxPageFrame& frame) {
  if (frame.syllable_count > 5) return;
  TkxStringArray& rows = paths.working_paths();
  for (std::size_t i = 0; i < frame.page.size() && i < frame.page_sources.size(); ++i) {
    const TkxCandidate& entry = frame.page[i];
    const std::int32_t s = frame.page_sources[i];
    if (trim_view(entry.comment).empty() || s < 0 || static_cast<std::size_t>(s) >= list.size()) continue;
    const std::size_t row = static_cast<std::size_t>(s);
    std::u16string path = row < rows.size() ? trim(rows[row]) : std::u16string();
    // Without a stored row the remembered path is judged instead.
    if (path.empty()) path = trim(get_candidate_segment_path(paths, list[row], s));
    if (!is_stale(path, entry)) continue;
    if (row < rows.size()) rows[row].clear();
    forget_candidate_segment_path(paths, list[row]);
    // The entry may differ in text or comment from its row and then has a key of its own.
    forget_candidate_segment_path(paths, entry);
  }
}

}  // namespace kx
