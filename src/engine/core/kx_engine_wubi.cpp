// Wubi mixed input. The table is taken from the process-wide registry on
// first need; the mixed-input pages are not in place yet.
#include "engine/core/kx_engine_ops.h"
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

}  // namespace kx
