// Raw input: the typed letters offered as an English candidate. The
// arbitration is not in place yet, so no raw candidate is ever offered.
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_raw_input.h"
#include "common/kx_text.h"

namespace kx {

void set_raw_input_selected(TkxEngineState& e, bool flag) {
  e.m_raw_input_selected = flag;
  e.m_raw_input_chosen = flag;
  if (flag) {
    const std::u16string& typed =
        e.m_composition_display_text.empty() ? e.m_composition_text : e.m_composition_display_text;
    e.m_raw_input_sticky = ascii_lower(typed);
  } else {
    e.m_raw_input_sticky.clear();
  }
}

void arbitrate_raw_input_candidate(TkxEngineState&) {}

bool TkxEngine::activate_raw_input_candidate() { return false; }

// Remembering the raw text the user chose belongs to the arbitration that is
// not in place yet.
void remember_raw_input_choice(TkxEngineState&) {}

}  // namespace kx
