#include "engine/page/kx_page_path_consistency.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/page/kx_page_long_top.h"

namespace kx {
namespace {

bool is_stale(const std::u16string& path, const TkxCandidate& c) {
  return count_path_segments(path) >= 2 && !segment_path_spells_text(path, c.text);
}

}  // namespace

void forget_candidate_segment_path(TkxEngineState& e, const TkxCandidate& c) {
  const std::u16string key = segment_path_map_key(c.text, c.comment);
  e.segment_paths.m_current_segment_path_map.erase(key);
  e.segment_paths.m_current_segment_path_score_map.erase(key);
}

void clear_mismatched_partial_paths(TkxEngineState& e, TkxDisplayStageContext& frame) {
  TkxStringArray& paths = e.segment_paths.m_candidate_segment_paths;
  if (frame.syllable_count > 5 || paths.empty()) return;
  const TkxCandidateList& list = e.candidates.m_candidates;
  for (std::size_t i = 0; i < list.size() && i < paths.size(); ++i) {
    if (trim(list[i].comment).empty() || !is_stale(trim(paths[i]), list[i])) continue;
    paths[i].clear();
    forget_candidate_segment_path(e, list[i]);
  }
}

void clear_mismatched_page_partial_paths(TkxEngineState& e, TkxDisplayStageContext& frame) {
  if (frame.syllable_count > 5) return;
  TkxStringArray& paths = e.segment_paths.m_candidate_segment_paths;
  const TkxCandidateList& list = e.candidates.m_candidates;
  for (std::size_t i = 0; i < frame.page.size() && i < frame.page_sources.size(); ++i) {
    const TkxCandidate& entry = frame.page[i];
    const std::int32_t s = frame.page_sources[i];
    if (trim(entry.comment).empty() || s < 0 || static_cast<std::size_t>(s) >= list.size()) continue;
    const std::size_t row = static_cast<std::size_t>(s);
    std::u16string path = row < paths.size() ? trim(paths[row]) : std::u16string();
    if (path.empty()) path = trim(get_candidate_segment_path(e, list[row], s));
    if (!is_stale(path, entry)) continue;
    if (row < paths.size()) paths[row].clear();
    forget_candidate_segment_path(e, list[row]);
    forget_candidate_segment_path(e, entry);
  }
}

}  // namespace kx
