/*
 * Remembers a digit typed just before a decimal key. update is meant to run after each key, with
 * the digit that digit_of_key found for it.
 */
#include "text_service/kx_punctuation_key_context.h"

namespace kx {

bool is_decimal_key(std::uint16_t key) { return key == 110 || key == 190; }

char16_t digit_of_key(std::uint16_t key, const TkxKeyState& state) {
  if (state.shift_down || state.ctrl_down || state.alt_down) return 0;
  if (key >= 48 && key <= 57) return static_cast<char16_t>(u'0' + (key - 48));
  if (key >= 96 && key <= 105) return static_cast<char16_t>(u'0' + (key - 96));
  return 0;
}

void TkxPunctuationKeyContext::update(std::uint16_t key, const TkxKeyState& state, bool eaten, bool blocked,
                                      char16_t digit) {
  const bool no_modifier = !state.shift_down && !state.ctrl_down && !state.alt_down;
  // After 3, an eaten period leaves the 3 in place; any other key falls through and replaces or
  // drops it.
  if (eaten && is_decimal_key(key) && no_modifier) return;
  clear();
  if (!eaten && !blocked && no_modifier && digit >= u'0' && digit <= u'9') m_digit = digit;
}

}  // namespace kx
