#pragma once
// X11 key symbols (as fcitx5 reports them) turned into the virtual keys and
// modifier states the service works with. A US layout is assumed for the
// punctuation keys: each symbol names the key that types it.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

// The virtual key of a key symbol; 0 for a symbol without one.
std::uint16_t virtual_key_of_keysym(std::uint32_t keysym);

// fcitx5 key state bits.
inline constexpr std::uint32_t kx_fcitx_state_shift = 1u << 0;
inline constexpr std::uint32_t kx_fcitx_state_caps = 1u << 1;
inline constexpr std::uint32_t kx_fcitx_state_ctrl = 1u << 2;
inline constexpr std::uint32_t kx_fcitx_state_alt = 1u << 3;

// The modifier state at a key event. A modifier key counts as down at its
// own key press (the state an application sees once the key went down) and
// as up at its release.
TkxKeyState key_state_of_fcitx(std::uint32_t states, std::uint32_t keysym, bool release);

}  // namespace kx
