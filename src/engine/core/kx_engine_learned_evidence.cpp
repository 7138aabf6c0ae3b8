/*
 * Forwards each question about learned choices to a free function that works on the engine state
 * behind the handle. Every method tests m_engine first and, when it is null, gives a neutral
 * answer: an empty string, zero, false or kx_no_distance. Callers can therefore ask a detached
 * handle without testing it themselves.
 */
#include "engine/core/kx_engine_learned_evidence.h"

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

std::u16string TkxLearnedEvidence::latest_choice_text(const std::u16string& query) const {
  return m_engine ? get_query_latest_choice_text_cached(*m_engine, query) : std::u16string();
}

// The detached answer is kx_no_distance and not 0, since a small distance means a recent entry:
// with the commit serial at 7, an entry stamped 5 is at distance 2.
std::int64_t TkxLearnedEvidence::recency(const TkxStringMap<std::int64_t>& last_seen, const std::u16string& key) const {
  return m_engine ? recency_distance(*m_engine, last_seen, key) : kx_no_distance;
}

std::int32_t TkxLearnedEvidence::path_prefix_bonus(const std::u16string& path) const {
  return m_engine ? learned_path_prefix_bonus(*m_engine, path) : 0;
}

std::int32_t TkxLearnedEvidence::choice_bonus(const std::u16string& text) const {
  return m_engine ? query_choice_bonus(*m_engine, text) : 0;
}

bool TkxLearnedEvidence::is_latest_choice(const std::u16string& text) const {
  return m_engine && is_latest_query_choice(*m_engine, text);
}

bool TkxLearnedEvidence::is_recent_repeated_choice(const std::u16string& query, const std::u16string& text) const {
  return m_engine && is_recent_repeated_query_choice_text(*m_engine, query, text);
}

bool TkxLearnedEvidence::is_low_evidence_place_alias(const std::u16string& query, const std::u16string& text) const {
  return m_engine && is_low_evidence_admin_place_alias_cached(*m_engine, query, text);
}

// The null test short-circuits, so a detached handle leaves the order and scores of list as they
// were.
bool TkxLearnedEvidence::normalize_prefix_exact_scores(const std::u16string& key, TkxCandidateList& list) const {
  return m_engine && normalize_learned_prefix_exact_scores(*m_engine, key, list);
}

std::u16string TkxLearnedEvidence::describe_top(const TkxCandidate& candidate) const {
  return m_engine ? format_top_candidate_debug(*m_engine, candidate) : std::u16string();
}

}  // namespace kx
