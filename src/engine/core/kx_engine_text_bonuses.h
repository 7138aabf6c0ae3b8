#pragma once
// The bonuses a candidate's text earns from what was typed and chosen before
// it, as a sort adds them to a candidate's rank without the whole state: the
// left context's bonus, the session's choices under the last lookup's key, the
// session's own texts and the latest choice of the key in its context, each
// cached for the lookup by the engine's memos. A TkxTextBonuses without an
// engine gives no bonus.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_handle.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

class TkxTextBonuses : public TkxEngineHandle {
 public:
  using TkxEngineHandle::TkxEngineHandle;
  // 0 or more (context_bonus).
  std::int32_t context_bonus(const std::u16string& text) const;
  // The session's choices of the text under the last lookup's key
  // (query_choice_bonus).
  std::int32_t query_choice_bonus(const std::u16string& text) const;
  // The session's commits of the text (session_text_bonus).
  std::int32_t session_text_bonus(const std::u16string& text) const;
  // The text is the key's latest choice in the present context
  // (context_query_latest_choice_bonus).
  std::int32_t latest_choice_bonus(const std::u16string& text) const;
};

}  // namespace kx
