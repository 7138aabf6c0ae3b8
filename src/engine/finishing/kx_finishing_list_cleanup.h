#pragma once
// Candidate list reorder and clean-up passes.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Keeps m_candidate_segment_paths beside m_candidates while a pass reorders,
// extends or shortens a list: when the list is m_candidates and its paths
// were aligned with it, every row gets back its own path when the guard ends
// (by text and comment); a row new to the list takes its remembered path.
class TkxAlignedSegmentPaths {
 public:
  TkxAlignedSegmentPaths(TkxEngineState& e, const TkxCandidateList& list);
  ~TkxAlignedSegmentPaths();
  TkxAlignedSegmentPaths(const TkxAlignedSegmentPaths&) = delete;
  TkxAlignedSegmentPaths& operator=(const TkxAlignedSegmentPaths&) = delete;

 private:
  TkxEngineState& m_engine;
  bool m_active = false;
  TkxCandidateList m_before;
  TkxStringArray m_before_paths;
};

// Reorders the list around its first one-character partial, keeping runtime
// chain, common-pattern and reduplication texts ahead.
void reorder_around_single_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Drops a commented candidate when its text (case ignored) exists without comment.
void drop_commented_duplicates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// When fewer than 7 of the top 8 entries qualify, adds leading-prefix
// completions.
void complete_leading_prefix_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
