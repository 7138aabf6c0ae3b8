#pragma once
// What the session has learned of a key's choices and paths, as a pass reads
// it beside the path evidence (kx_engine_path_evidence.h): the latest choice
// of a query, how many commits ago a learned entry was last seen, the bonus
// of a path's learned prefixes, through the engine's memos and nothing else.
// A TkxLearnedEvidence without an engine answers that nothing was learned.
#include <cstdint>
#include <string>

#include "common/kx_types.h"
#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxLearnedEvidence : public TkxEngineHandle {
 public:
  using TkxEngineHandle::TkxEngineHandle;

  // The text last chosen for the query (empty when none).
  std::u16string latest_choice_text(const std::u16string& query) const;
  // Commits since key was last seen in last_seen (kx_no_distance when never).
  std::int64_t recency(const TkxStringMap<std::int64_t>& last_seen, const std::u16string& key) const;
  // The learned bonus (or, below zero, penalty) of the path's prefixes under
  // the last lookup's key.
  std::int32_t path_prefix_bonus(const std::u16string& path) const;
  // The bonus the session's choices give the text under the last lookup's key
  // (query_choice_bonus).
  std::int32_t choice_bonus(const std::u16string& text) const;
  // The text is the latest choice of the last lookup's key.
  bool is_latest_choice(const std::u16string& text) const;
  // The provider has the text (two characters or more) chosen for the full
  // pinyin query again and again of late.
  bool is_recent_repeated_choice(const std::u16string& query, const std::u16string& text) const;
  // The text is a weak alias of an administrative place name for the query.
  bool is_low_evidence_place_alias(const std::u16string& query, const std::u16string& text) const;
  // When the user has chosen one of the key's exact entries before, scores
  // every exact entry by its weight and learned bonus and reorders the list,
  // user words first (normalize_learned_prefix_exact_scores); true then.
  bool normalize_prefix_exact_scores(const std::u16string& key, TkxCandidateList& list) const;
  // The top candidate's learned bonuses as the debug summaries show them
  // (format_top_candidate_debug).
  std::u16string describe_top(const TkxCandidate& candidate) const;
};

}  // namespace kx
