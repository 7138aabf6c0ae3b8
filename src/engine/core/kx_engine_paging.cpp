// Candidate paging and page snapshots. Until paging is in place there are no
// pages.
#include "engine/core/kx_engine_ops.h"

namespace kx {

void clamp_page_selection(TkxEngineState& e) {
  e.m_page_index = 0;
  e.m_selected_index = 0;
}

TkxCandidateList TkxEngine::get_candidate_page_snapshot(std::int32_t) { return {}; }
bool TkxEngine::activate_candidate_page(std::int32_t, std::int32_t) { return false; }
void TkxEngine::set_candidate_paging_expanded(bool) {}
std::int32_t TkxEngine::get_page_index() { return 0; }
std::int32_t TkxEngine::get_page_count() { return 0; }
std::int32_t TkxEngine::get_selected_index() { return 0; }
bool TkxEngine::next_page() { return false; }
bool TkxEngine::prev_page() { return false; }
std::u16string TkxEngine::get_composition_text() const {
  return m_state->m_composition_display_text.empty() ? m_state->m_composition_text
                                                     : m_state->m_composition_display_text;
}
bool TkxEngine::quick_input_active() const { return false; }
std::u16string TkxEngine::candidate_selection_keys() const { return u"123456789"; }
std::u16string TkxEngine::get_last_lookup_key() const { return m_state->m_last_lookup_key; }
std::u16string TkxEngine::get_display_text() { return {}; }
std::int32_t TkxEngine::get_confirmed_length() const {
  return static_cast<std::int32_t>(m_state->m_confirmed_text.size());
}
TkxOneKeyCompletion TkxEngine::get_one_key_completion() { return m_state->m_one_key_completion; }

}  // namespace kx
