#pragma once
// Quick input and address input in the engine, as the key handler and the
// refresh driver call them.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state.h"

namespace kx {

// True when the quick-input page now replaces the lookup.
bool refresh_quick_input_candidates(TkxEngineState& e);
// The character a key adds to an address composition.
bool address_key_char(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& ch);
bool is_email_domain_dot(const TkxEngineState& e, char16_t ch);
// Keeps the composition open as an address ending in "."; false changes nothing.
bool continue_address_after_dot(TkxEngineState& e, const std::u16string& text, char16_t ch);
// "." for a dot after a word or host name, else fallback.
std::u16string dot_address_text(const TkxEngineState& e, const std::u16string& text, char16_t ch,
                                const std::u16string& fallback);

}  // namespace kx
