/*
 * A scope guard: the constructor copies the list and its paths, and the destructor files the old
 * paths by merge key and rebuilds the path array in the list's new order. The caller changes the
 * list between the two, so the paths by index are right again only once the guard has ended.
 */
#include "engine/kit/kx_kit_aligned_segment_paths.h"

#include <deque>
#include <utility>

#include "engine/core/kx_engine_text_units.h"

namespace kx {

TkxAlignedSegmentPaths::TkxAlignedSegmentPaths(const TkxCandidateState& candidates, TkxSegmentPathState& paths,
                                               const TkxCandidateList& list)
    : m_candidates(candidates), m_paths(paths) {
  // The list is recognised by its address, not by equal content.
  m_active =
      &list == &candidates.m_candidates && !list.empty() && paths.m_candidate_segment_paths.size() == list.size();
  if (!m_active) return;
  m_before = list;
  m_before_paths = paths.m_candidate_segment_paths;
}

TkxAlignedSegmentPaths::~TkxAlignedSegmentPaths() {
  if (!m_active) return;
  // One queue per merge key, so rows that share a key get their paths back in their old relative
  // order.
  TkxStringMap<std::deque<std::u16string>> old_paths;
  for (std::size_t i = 0; i < m_before.size(); ++i)
    old_paths[candidate_merge_key(m_before[i])].push_back(m_before_paths[i]);
  TkxStringArray paths;
  const TkxCandidateList& now = m_candidates.m_candidates;
  paths.reserve(now.size());
  for (const TkxCandidate& c : now) {
    auto it = old_paths.find(candidate_merge_key(c));
    if (it != old_paths.end() && !it->second.empty()) {
      paths.push_back(std::move(it->second.front()));
      it->second.pop_front();
    } else {
      // A row new to the list takes the path the memory holds for its text
      // and comment, if any.
      const auto remembered = m_paths.m_current_segment_path_map.find(segment_path_map_key(c.text, c.comment));
      paths.push_back(remembered == m_paths.m_current_segment_path_map.end() ? std::u16string() : remembered->second);
    }
  }
  m_paths.m_candidate_segment_paths = std::move(paths);
}

}  // namespace kx
