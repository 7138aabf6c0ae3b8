#pragma once
// Raw input: the typed letters offered as an English candidate next to the
// Chinese page.
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The raw-input (English) candidate offered beside the page and the memory of
// its arbitration. Reset goes through set_raw_input_selected, which keeps the
// choice memory consistent.
struct TkxRawInputState {
  std::u16string m_raw_input_candidate;
  bool m_raw_input_selected = false;
  std::u16string m_raw_input_debug;
  std::u16string m_raw_input_arbitration_key;
  float m_raw_input_arbitration_margin = 0.0f;
  std::u16string m_raw_input_sticky;
  bool m_raw_input_chosen = false;
};

// The arbitration with the English trace switch given; english_trace makes
// it write its note and run the model comparison outside debug mode too.
// arbitrate_raw_input_candidate passes english_trace_enabled().
void arbitrate_raw_input(TkxEngineState& e, bool english_trace);

// Offers the typed letters; first selects them when the first page is shown.
void choose_raw_input(TkxEngineState& e, bool first);

// Remembers that the user committed the typed letters as they stand.
void remember_raw_input_choice(TkxEngineState& e);

void set_raw_input_selected(TkxEngineState& e, bool flag);
void arbitrate_raw_input_candidate(TkxEngineState& e);

}  // namespace kx
