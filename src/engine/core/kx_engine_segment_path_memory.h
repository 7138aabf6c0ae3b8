#pragma once
// What a pass reads and writes of the segment paths the engine keeps beside
// its candidates: the path a text of a key is read as (inferred from the
// dictionary), the path a candidate was recorded with, the path remembered
// for a text, and the per-row paths of the engine's own candidate list. A
// handle of the engine that reaches nothing else, like TkxKeyReading.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxSegmentPathMemory : public TkxEngineHandle {
 public:
  // Without an engine no path is inferred, recorded or remembered.
  using TkxEngineHandle::TkxEngineHandle;

  // infer_segment_path_for_query_text_with_score of kx_engine_segment_paths.h.
  std::u16string infer_path(const std::u16string& query, const std::u16string& text, std::int32_t& score,
                            std::int32_t& segment_count, bool all_single) const;
  // get_candidate_segment_path (index: the candidate's row in the engine's
  // list, or -1).
  std::u16string candidate_path(const TkxCandidate& candidate, std::int32_t index) const;
  // remember_candidate_segment_path of kx_engine_segment_path_ranking.h.
  void remember(const std::u16string& text, const std::u16string& comment, const std::u16string& path,
                std::int32_t score) const;
  // The engine's per-row paths when list is its candidate list (they may
  // lag its rows: a caller that indexes them checks the size); null otherwise.
  TkxStringArray* row_paths_of(const TkxCandidateList& list) const;
  // is_char_composed_candidate of kx_engine_candidate_shapes.h: the candidate
  // of the key is spelled character by character.
  bool is_char_composed(const std::u16string& query, const TkxCandidate& candidate) const;
};

}  // namespace kx
