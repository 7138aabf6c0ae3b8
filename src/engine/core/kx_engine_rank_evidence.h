#pragma once
// The numbers by which the engine orders the candidates of the current lookup
// (kx_engine_rank_score.h), as a pass asks them without the whole state: the
// rank score, the coverage layer, the confidence rank, the confidence of a
// candidate's segment path and its level, through the engine's memos of the
// lookup. A TkxRankEvidence without an
// engine answers the candidate's own score and no confidence.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxRankEvidence : public TkxEngineHandle {
 public:
  using TkxEngineHandle::TkxEngineHandle;

  // Higher ranks first (candidate_rank_score).
  std::int32_t rank_score(const TkxCandidate& candidate) const;
  // 0 or more (candidate_path_confidence).
  std::int32_t path_confidence(const TkxCandidate& candidate) const;
  // The learned evidence of the candidate's segment path, which may be
  // negative (candidate_path_evidence).
  std::int32_t path_evidence(const TkxCandidate& candidate) const;
  // How much the learned evidence prefers the segment path, which may be
  // negative (segment_path_preference).
  std::int32_t path_preference(const std::u16string& path) const;
  // 0, 1 or 2 (path_confidence_level).
  std::int32_t path_confidence_level(const TkxCandidate& candidate) const;
  // 0 to 9: how the candidate covers the key's syllables (candidate_layer).
  std::int32_t layer(const TkxCandidate& candidate) const;
  // 0 to 8, lower is more confident (candidate_confidence_rank); 8, the least
  // confident, without an engine.
  std::int32_t confidence_rank(const TkxCandidate& candidate) const;
};

}  // namespace kx
