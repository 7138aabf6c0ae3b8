// Quick input and address input in the engine. The quick-input page and the
// address continuation rules are not in place yet: no composition turns
// into quick input or an address, and a dot after a word is punctuation.
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_quick_input.h"

namespace kx {

bool refresh_quick_input_candidates(TkxEngineState&) { return false; }

bool address_key_char(std::uint16_t, const TkxKeyState&, char16_t&) { return false; }

bool is_email_domain_dot(const TkxEngineState&, char16_t) { return false; }

bool continue_address_after_dot(TkxEngineState&, const std::u16string&, char16_t) { return false; }

std::u16string dot_address_text(const TkxEngineState&, const std::u16string&, char16_t, const std::u16string& fallback) {
  return fallback;
}

}  // namespace kx
