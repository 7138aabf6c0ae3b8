/*
 * Forwards each question about a text to the engine's free function for that bonus and answers 0
 * when no engine is attached. The kx:: qualifier matters where a member shares the free function's
 * name, since the member would hide it here.
 */
#include "engine/core/kx_engine_text_bonuses.h"

#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"

namespace kx {

std::int32_t TkxTextBonuses::context_bonus(const std::u16string& text) const {
  return m_engine ? kx::context_bonus(*m_engine, text) : 0;
}

std::int32_t TkxTextBonuses::query_choice_bonus(const std::u16string& text) const {
  return m_engine ? kx::query_choice_bonus(*m_engine, text) : 0;
}

std::int32_t TkxTextBonuses::session_text_bonus(const std::u16string& text) const {
  return m_engine ? kx::session_text_bonus(*m_engine, text) : 0;
}

std::int32_t TkxTextBonuses::latest_choice_bonus(const std::u16string& text) const {
  return m_engine ? kx::context_query_latest_choice_bonus(*m_engine, text) : 0;
}

}  // namespace kx
