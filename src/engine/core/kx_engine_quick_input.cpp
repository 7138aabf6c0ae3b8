// Quick input in the engine. Input decoding classifies the composition and
// generates the rows; this road decides when that replaces the pinyin
// lookup, keeps the composition text in step with the kind, and installs the
// page so that paging can serve it without the display pipeline.
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_quick_input.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_address_input.h"
#include "input/kx_quick_input.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

bool is_page_kind(TkxQuickInputKind kind) {
  return kind == qik_symbols || kind == qik_number || kind == qik_symbol_prefix || kind == qik_address;
}

TkxQuickInputKind classify_composition(TkxEngineState& e) {
  TkxQuickInputState& quick = e.m_quick_input;
  const std::u16string& display = e.composition.m_composition_display_text;
  if (e.settings.m_config.input_mode != im_chinese || !e.confirmed.m_confirmed_text.empty()) return qik_none;
  if (looks_like_address(display) || address_continuation_prefix(e) ||
      (quick.address_after_word && display.find(u'.') != std::u16string::npos && is_address_tail_text(display)))
    return qik_address;
  // With Wubi on, bare letters are Wubi codes unless the entry was explicit.
  if (quick.explicit_entry || !wubi_available(e))
    return classify_quick_input(display, e.settings.m_config.pinyin_input_scheme != pis_full_pinyin,
                                quick.explicit_entry);
  return qik_none;
}

}  // namespace

bool refresh_quick_input_candidates(TkxEngineState& e) {
  TkxQuickInputState& quick = e.m_quick_input;
  const bool was_explicit_mode = quick.explicit_mode;
  const bool was_active = quick_input_state_active(quick);
  const std::u16string& display = e.composition.m_composition_display_text;
  if (display.empty()) {
    quick.explicit_entry = false;
    quick.address_after_at = false;
    quick.address_after_word = false;
  }
  quick.address_before.clear();

  const TkxQuickInputKind kind = classify_composition(e);
  quick.explicit_mode =
      quick.explicit_entry && (kind == qik_symbols || kind == qik_number || kind == qik_symbol_prefix);

  if (kind == qik_address) {
    e.composition.m_composition_text = display;
    e.wubi.clear_page();
  } else if (quick.explicit_mode) {
    e.composition.m_composition_text = display;
  } else if (was_explicit_mode && shuangpin_active(e)) {
    decode_shuangpin_composition(e);
  }

  if (was_active || is_page_kind(kind)) {
    clear_lookup_state(e);
    e.completion.clear();
  }

  quick.kind = kind;
  quick.generated.clear();
  if (kind == qik_address)
    quick.generated = address_completion_candidates(display, address_completion_list(e));
  else if (kind != qik_none)
    quick.generated = quick_input_candidates(display, e.settings.m_config.traditional_script(), local_time_now());

  if (!quick_input_state_active(quick)) return false;

  e.completion.clear_feedback_origin();
  if (!quick.generated.empty()) {
    show_list_from_first_page(e, quick.generated);
  } else {
    TkxCandidate typed;
    typed.text = display;
    typed.source = cs_quick_input;
    show_list_from_first_page(e, {typed});
  }
  return true;
}

}  // namespace kx
