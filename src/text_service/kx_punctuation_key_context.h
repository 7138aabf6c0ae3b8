#pragma once
// The digit typed into the document just before, so that a period typed
// after it can stay a decimal point.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

class TkxPunctuationKeyContext {
 public:
  void clear() { m_digit = 0; }
  char16_t digit() const { return m_digit; }
  bool has_digit() const { return m_digit != 0; }
  // After a key: a decimal key that was eaten with Shift, Ctrl and Alt up
  // keeps the context (the period goes out with it); otherwise the context
  // is cleared and, for a digit that reached the document unblocked and
  // without modifiers, holds that digit.
  void update(std::uint16_t key, const TkxKeyState& state, bool eaten, bool blocked, char16_t digit);

  char16_t m_digit = 0;
};

bool is_decimal_key(std::uint16_t key);
// The digit a top-row or keypad digit key types with Shift, Ctrl and Alt
// up; 0 for any other key.
char16_t digit_of_key(std::uint16_t key, const TkxKeyState& state);

}  // namespace kx
