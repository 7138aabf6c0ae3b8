#pragma once
// Keeps the segment paths of the engine's list beside it while a pass of any
// folder reorders, extends or shortens a list.
#include <deque>

#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_segment_paths.h"

namespace kx {

// Keeps m_candidate_segment_paths beside m_candidates while a pass reorders,
// extends or shortens a list: when the list is m_candidates and its paths
// were aligned with it, every row gets back its own path when the guard ends
// (by text and comment); a row new to the list takes its remembered path.
class TkxAlignedSegmentPaths {
 public:
  TkxAlignedSegmentPaths(const TkxCandidateState& candidates, TkxSegmentPathState& paths, const TkxCandidateList& list);
  ~TkxAlignedSegmentPaths();
  TkxAlignedSegmentPaths(const TkxAlignedSegmentPaths&) = delete;
  TkxAlignedSegmentPaths& operator=(const TkxAlignedSegmentPaths&) = delete;

 private:
  const TkxCandidateState& m_candidates;
  TkxSegmentPathState& m_paths;
  bool m_active = false;
  TkxCandidateList m_before;
  TkxStringArray m_before_paths;
};

}  // namespace kx
