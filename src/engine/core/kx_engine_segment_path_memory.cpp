/*
 * Forwards each request to the engine's segment path functions, or gives an empty answer when the
 * handle has no engine. The methods are const because the handle itself does not change, though
 * remember writes into the engine's state and row_paths_of hands out a mutable pointer to it.
 */
#include "engine/core/kx_engine_segment_path_memory.h"

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

std::u16string TkxSegmentPathMemory::infer_path(const std::u16string& query, const std::u16string& text,
                                                std::int32_t& score, std::int32_t& segment_count,
                                                bool all_single) const {
  // The outputs are reset here too, so a caller never reads stale numbers beside an empty path.
  if (!m_engine) {
    score = 0;
    segment_count = 0;
    return {};
  }
  return infer_segment_path_for_query_text_with_score(*m_engine, query, text, score, segment_count, all_single);
}

std::u16string TkxSegmentPathMemory::candidate_path(const TkxCandidate& candidate, std::int32_t index) const {
  return m_engine ? get_candidate_segment_path(*m_engine, candidate, index) : std::u16string();
}

void TkxSegmentPathMemory::remember(const std::u16string& text, const std::u16string& comment,
                                    const std::u16string& path, std::int32_t score) const {
  if (m_engine) remember_candidate_segment_path(*m_engine, text, comment, path, score);
}

TkxStringArray* TkxSegmentPathMemory::row_paths_of(const TkxCandidateList& list) const {
  // Lists are compared by address, not content: a copy with equal rows gets null.
  if (!m_engine || &list != &m_engine->candidates.working_list()) return nullptr;
  return &m_engine->segment_paths.working_paths();
}

bool TkxSegmentPathMemory::is_char_composed(const std::u16string& query, const TkxCandidate& candidate) const {
  return m_engine && is_char_composed_candidate(*m_engine, query, candidate);
}

}  // namespace kx
