/*
 * Passes questions about segment paths on to the engine's cached and session helpers, and answers
 * them neutrally when the handle has no engine. Callers can therefore add the results to a score
 * without checking attached() first.
 */
#include "engine/core/kx_engine_path_evidence.h"

#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

std::int32_t TkxPathEvidence::query_path_bonus(const std::u16string& query, const std::u16string& path) const {
  return m_engine ? get_query_segment_path_bonus_cached(*m_engine, query, path) : 0;
}

std::int32_t TkxPathEvidence::query_path_penalty(const std::u16string& query, const std::u16string& path) const {
  return m_engine ? get_query_segment_path_penalty_cached(*m_engine, query, path) : 0;
}

std::int32_t TkxPathEvidence::session_path_choice_bonus(const std::u16string& query, const std::u16string& path) const {
  return m_engine ? session_query_path_choice_bonus(*m_engine, query, path) : 0;
}

std::int32_t TkxPathEvidence::session_path_penalty(const std::u16string& query, const std::u16string& path) const {
  return m_engine ? session_query_path_penalty(*m_engine, query, path) : 0;
}

// The kx:: is needed: inside the class the bare name finds this one-argument member, which hides
// the namespace function.
std::int32_t TkxPathEvidence::session_ranked_path_bonus(const std::u16string& path) const {
  return m_engine ? kx::session_ranked_path_bonus(*m_engine, path) : 0;
}

// Without an engine, value is left untouched, so read it only after a true result.
bool TkxPathEvidence::long_path_structure(const std::u16string& path, TkxLongPathStructureCacheValue& value) const {
  return m_engine && get_long_path_structure(*m_engine, path, value);
}

bool TkxPathEvidence::char_lm_scores(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                                     const std::u16string& context) const {
  // Old contents are dropped and the sizes kept equal: two texts with scores {7} give {0, 0}. The
  // false result marks these zeros as no answer.
  if (!m_engine) {
    scores.assign(texts.size(), 0);
    return false;
  }
  return get_char_lm_scores_cached(*m_engine, texts, scores, kind, context);
}

}  // namespace kx
