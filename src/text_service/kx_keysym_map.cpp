/*
 * Translates key symbols to virtual keys, by arithmetic for letters, digits, keypad digits and
 * function keys and by table for the rest. The modifier state is built from the reported bits and
 * then corrected with the same translation when the event is for a modifier key itself.
 */
#include "text_service/kx_keysym_map.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kx {

namespace {

// Symbols outside the letter, digit and keypad-digit ranges.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 76> kKeys{{
    {0x0020, 32},
    {0x0021, 49},
    {0x0022, 222},
    {0x0023, 51},
    {0x0024, 52},
    {0x0025, 53},
    {0x0026, 55},
    {0x0027, 222},
    {0x0028, 57},
    {0x0029, 48},
    {0x002a, 56},
    {0x002b, 187},
    {0x002c, 188},
    {0x002d, 189},
    {0x002e, 190},
    {0x002f, 191},
    {0x003a, 186},
    {0x003b, 186},
    {0x003c, 188},
    {0x003d, 187},
    {0x003e, 190},
    {0x003f, 191},
    {0x0040, 50},
    {0x005b, 219},
    {0x005c, 220},
    {0x005d, 221},
    {0x005e, 54},
    {0x005f, 189},
    {0x0060, 192},
    {0x007b, 219},
    {0x007c, 220},
    {0x007d, 221},
    {0x007e, 192},
    {0xff08, 8},
    {0xff09, 9},
    {0xff0d, 13},
    {0xff13, 19},
    {0xff1b, 27},
    {0xff50, 36},
    {0xff51, 37},
    {0xff52, 38},
    {0xff53, 39},
    {0xff54, 40},
    {0xff55, 33},
    {0xff56, 34},
    {0xff57, 35},
    {0xff63, 45},
    {0xff67, 93},
    {0xff8d, 13},
    {0xff95, 36},
    {0xff96, 37},
    {0xff97, 38},
    {0xff98, 39},
    {0xff99, 40},
    {0xffaa, 106},
    {0xffab, 107},
    {0xffad, 109},
    {0xffae, 110},
    {0xffaf, 111},
    {0xffe1, 16},
    {0xffe2, 16},
    {0xffe3, 17},
    {0xffe4, 17},
    {0xffe5, 20},
    {0xffe9, 18},
    {0xffea, 18},
    {0xffeb, 91},
    {0xffec, 92},
    {0xfe03, 18},
    {0xffff, 46},
    // Shift+Tab's own symbol, and the keypad's editing keys with Num Lock off.
    {0xfe20, 9},
    {0xff9a, 33},
    {0xff9b, 34},
    {0xff9c, 35},
    {0xff9e, 45},
    {0xff9f, 46},
}};

}  // namespace

// Both cases of a letter give the upper-case code, so Shift must be read from the key state. The
// ranges are contiguous on both sides: 0xffb5 gives 96 + 5 = 101, and 0xffc0 gives 112 + 2 = 114.
std::uint16_t virtual_key_of_keysym(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return static_cast<std::uint16_t>(keysym - 'a' + 'A');
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return static_cast<std::uint16_t>(keysym);
  if (keysym >= 0xffb0 && keysym <= 0xffb9) return static_cast<std::uint16_t>(96 + (keysym - 0xffb0));
  if (keysym >= 0xffbe && keysym <= 0xffc9) return static_cast<std::uint16_t>(112 + (keysym - 0xffbe));
  // The table is not sorted (0xfe03 follows 0xffec), so the search has to be linear.
  const auto it = std::find_if(kKeys.begin(), kKeys.end(), [keysym](const auto& row) { return row.first == keysym; });
  return it == kKeys.end() ? 0 : it->second;
}

TkxKeyState key_state_of_fcitx(std::uint32_t states, std::uint32_t keysym, bool release) {
  TkxKeyState state;
  state.shift_down = (states & kx_fcitx_state_shift) != 0;
  state.ctrl_down = (states & kx_fcitx_state_ctrl) != 0;
  state.alt_down = (states & kx_fcitx_state_alt) != 0;
  state.caps_lock = (states & kx_fcitx_state_caps) != 0;
  const std::uint16_t key = virtual_key_of_keysym(keysym);
  // X11 reports the modifiers as they were before the event, so a modifier's own press arrives
  // without its bit and its release with it. Left and right keys share one code, and 0xfe03 counts
  // as Alt. caps_lock is taken from the bits alone.
  if (key == 16) state.shift_down = !release;
  if (key == 17) state.ctrl_down = !release;
  if (key == 18) state.alt_down = !release;
  return state;
}

}  // namespace kx
