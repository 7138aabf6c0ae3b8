// Wubi mixed input. The table is taken from the process-wide registry on
// first need; the mixed-input pages are not in place yet.
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_wubi.h"
#include "common/kx_config.h"

namespace kx {

const TkxWubiTable* get_wubi_table(TkxEngineState& e) {
  if (e.m_wubi_table == nullptr && !e.m_wubi_table_tried && e.m_config.wubi_mixed) {
    e.m_wubi_table_tried = true;
    e.m_wubi_table = shared_wubi_table(wubi_table_path());
  }
  return e.m_wubi_table;
}

void TkxEngine::set_wubi_table(const TkxWubiTable* table) {
  m_state->m_wubi_table = table;
  m_state->m_wubi_table_tried = true;
}

std::u16string TkxEngine::wubi_code_hint(const std::u16string&) { return {}; }

// The Wubi pages and group commits are not in place yet: no letter is taken
// as a Wubi code and no Wubi page replaces the lookup.
bool refresh_wubi_candidates(TkxEngineState&) { return false; }
bool commit_wubi_groups(TkxEngineState&, char16_t, char16_t, bool) { return false; }
void auto_commit_unique_wubi_code(TkxEngineState&) {}

// Shows the given Wubi candidates as the page, mirrored in the pool so that
// paging can serve it.
void install_wubi_page(TkxEngineState& e, const TkxCandidateList& page) {
  e.m_candidates = page;
  e.m_wubi_page = true;
  e.m_long_visible_candidate_pool_cache = page;
  e.m_long_visible_candidate_pool_source_indices_cache.clear();
  for (std::size_t i = 0; i < page.size(); ++i)
    e.m_long_visible_candidate_pool_source_indices_cache.push_back(static_cast<std::int32_t>(i));
  e.m_last_lookup_key = e.m_composition_text;
  e.m_composition_decoded_as_whole = false;
  e.m_page_index = 0;
  e.m_selected_index = 0;
  e.m_candidate_navigation_started = false;
  e.m_candidate_paging_expanded = false;
}

}  // namespace kx
