#pragma once
// Address typing inside a composition: the rules that keep a composition
// open across a dot or an at sign, the character a key adds to an address,
// and the completions (page rows and the one-key proposal) of an address.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// True (and address_before filled) when the composition continues a mail
// address whose local part and at sign were committed earlier.
bool address_continuation_prefix(TkxEngineState& e);
// The completions of the composition as an address, at most 8.
std::vector<std::u16string> address_completion_list(const TkxEngineState& e);
// The typed text first, then the completions; duplicates dropped.
TkxCandidateList address_completion_candidates(const std::u16string& typed,
                                               const std::vector<std::u16string>& completions);
// Keeps the composition open as an address ending in "."; false changes nothing.
bool continue_address_after_dot(TkxEngineState& e, const std::u16string& text, char16_t ch);
// "." for a dot after a word or host name, else fallback.
std::u16string dot_address_text(const TkxEngineState& e, const std::u16string& text, char16_t ch,
                                const std::u16string& fallback);
// A dot after a domain word typed right after a committed at sign.
bool is_email_domain_dot(const TkxEngineState& e, char16_t ch);
// The character a key adds to an address composition.
bool address_key_char(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& ch);
// Makes the first address completion the one-key proposal; false (and an
// address proposal dropped) when there is none.
bool refresh_address_completion(TkxEngineState& e);

}  // namespace kx
