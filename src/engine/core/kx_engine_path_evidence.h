#pragma once
// What a pass reads of a key's segment paths, through the engine's memos: the
// dictionary's learned bonus and penalty for a path of a key (asked once a
// lookup), the session's choices and penalties of a path, the ranked path of
// the last lookup, the structure of a long path, and the character model's
// scores of texts. A handle of the engine that reaches nothing else, like
// TkxKeyReading; a pass is handed it by its road or its search context.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_records.h"
#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxPathEvidence : public TkxEngineHandle {
 public:
  // Without an engine every answer is 0 and nothing is known of a path.
  using TkxEngineHandle::TkxEngineHandle;

  // get_query_segment_path_bonus_cached and _penalty_cached of
  // kx_engine_lookup_caches.h.
  std::int32_t query_path_bonus(const std::u16string& query, const std::u16string& path) const;
  std::int32_t query_path_penalty(const std::u16string& query, const std::u16string& path) const;
  // session_query_path_choice_bonus, session_query_path_penalty and
  // session_ranked_path_bonus of kx_engine_session_bonuses.h.
  std::int32_t session_path_choice_bonus(const std::u16string& query, const std::u16string& path) const;
  std::int32_t session_path_penalty(const std::u16string& query, const std::u16string& path) const;
  std::int32_t session_ranked_path_bonus(const std::u16string& path) const;
  // get_long_path_structure of kx_engine_lookup_caches.h.
  bool long_path_structure(const std::u16string& path, TkxLongPathStructureCacheValue& value) const;
  // get_char_lm_scores_cached of kx_engine_lookup_caches.h (kind 0 full,
  // 1 suffix, 2 continuation after context, ...).
  bool char_lm_scores(const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                      const std::u16string& context) const;
};

}  // namespace kx
