/*
 * Translates characters into US-keyboard key events and key events back into characters. Letters
 * and digits are computed as offsets from the first key of their range, while shifted digits and
 * punctuation come from two tables. Both directions read the same tables, so a changed entry
 * alters typing and echoing together.
 */
#include "console/kx_console_keys.h"

#include "common/kx_virtual_keys.h"

namespace kx {

namespace {

// The punctuation keys of a US keyboard: the character without and with Shift.
struct TkxPunctuationKey {
  std::uint16_t key_code;
  char16_t plain;
  char16_t shifted;
};

constexpr TkxPunctuationKey kPunctuationKeys[] = {
    {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'},
    {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},    {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},
    {VK_OEM_5, u'\\', u'|'},     {VK_OEM_6, u']', u'}'},    {VK_OEM_7, u'\'', u'"'},
};

// Shift+1 .. Shift+0 in key order.
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

// Only the code and Shift are set; the other modifiers keep the defaults of TkxKeyState.
TkxConsoleKey make_key(std::uint16_t key_code, bool shift) {
  TkxConsoleKey key;
  key.key_code = key_code;
  key.key_state.shift_down = shift;
  return key;
}

}  // namespace

bool console_key_for_char(char16_t ch, TkxConsoleKey& key) {
  if (ch >= u'a' && ch <= u'z') {
    // The offset relies on consecutive letter codes: 'c' becomes VK_A + 2.
    key = make_key(static_cast<std::uint16_t>(VK_A + (ch - u'a')), false);
    return true;
  }
  if (ch >= u'A' && ch <= u'Z') {
    key = make_key(static_cast<std::uint16_t>(VK_A + (ch - u'A')), true);
    return true;
  }
  if (ch >= u'0' && ch <= u'9') {
    key = make_key(static_cast<std::uint16_t>(VK_0 + (ch - u'0')), false);
    return true;
  }
  if (ch == u' ') {
    key = make_key(VK_SPACE, false);
    return true;
  }
  if (ch == u'\t') {
    key = make_key(VK_TAB, false);
    return true;
  }
  // The bound is 10, not the array size, because the literal's closing zero is an eleventh element
  // that would give u'\0' a key. '@' is found at index 2 and becomes VK_0 + 2 with Shift.
  for (int digit = 0; digit < 10; ++digit) {
    if (kShiftedDigits[digit] == ch) {
      key = make_key(static_cast<std::uint16_t>(VK_0 + digit), true);
      return true;
    }
  }
  for (const TkxPunctuationKey& p : kPunctuationKeys) {
    if (p.plain == ch || p.shifted == ch) {
      // No row has the same character twice, so a match on the shifted one settles whether Shift
      // is held.
      key = make_key(p.key_code, p.shifted == ch);
      return true;
    }
  }
  return false;
}

char16_t console_char_for_key(const TkxConsoleKey& key) {
  // Ctrl and Alt chords insert nothing in an application.
  if (key.key_state.ctrl_down || key.key_state.alt_down) return 0;
  const bool shift = key.key_state.shift_down;
  const std::uint16_t k = key.key_code;
  if (k >= VK_A && k <= VK_Z) {
    // Caps Lock inverts the case that Shift chooses.
    const bool upper = shift != key.key_state.caps_lock;
    return static_cast<char16_t>((upper ? u'A' : u'a') + (k - VK_A));
  }
  // Caps Lock is consulted for letters alone; digits and punctuation depend on Shift only.
  if (k >= VK_0 && k <= VK_9) return shift ? kShiftedDigits[k - VK_0] : static_cast<char16_t>(u'0' + (k - VK_0));
  if (k == VK_SPACE) return u' ';
  if (k == VK_TAB) return u'\t';
  for (const TkxPunctuationKey& p : kPunctuationKeys) {
    if (p.key_code == k) return shift ? p.shifted : p.plain;
  }
  return 0;
}

}  // namespace kx
