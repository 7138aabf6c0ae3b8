/*
 * Passes each question on to the free rank-score functions, with the engine state the handle
 * holds, and answers a fixed value when it holds none. The methods are const, but the state behind
 * the pointer is not: a call may fill the lookup's memos.
 */
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_state.h"

#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_rank_score.h"

namespace kx {

std::int32_t TkxRankEvidence::rank_score(const TkxCandidate& candidate) const {
  return m_engine ? candidate_rank_score(*m_engine, candidate) : candidate.score;
}

std::int32_t TkxRankEvidence::path_confidence(const TkxCandidate& candidate) const {
  return m_engine ? candidate_path_confidence(*m_engine, candidate) : 0;
}

std::int32_t TkxRankEvidence::path_evidence(const TkxCandidate& candidate) const {
  return m_engine ? candidate_path_evidence(*m_engine, candidate) : 0;
}

std::int32_t TkxRankEvidence::path_preference(const std::u16string& path) const {
  return m_engine ? segment_path_preference(*m_engine, path) : 0;
}

std::int32_t TkxRankEvidence::path_confidence_level(const TkxCandidate& candidate) const {
  // The kx:: is needed: inside the class the bare name finds this one-parameter member, which
  // hides the free function.
  return m_engine ? kx::path_confidence_level(*m_engine, candidate) : 0;
}

std::int32_t TkxRankEvidence::layer(const TkxCandidate& candidate) const {
  return m_engine ? candidate_layer(*m_engine, candidate) : 0;
}

// Lower is better here, so the 0 used by the other methods would claim the highest confidence.
std::int32_t TkxRankEvidence::confidence_rank(const TkxCandidate& candidate) const {
  return m_engine ? candidate_confidence_rank(*m_engine, candidate) : 8;
}

}  // namespace kx
