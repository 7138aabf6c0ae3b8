#pragma once
// The keys a console user's characters stand for. The console client plays
// the application, so every typed character becomes the key event a US
// keyboard would send for it: its virtual key, with Shift held where the
// character is the key's shifted one.
#include <cstdint>

#include "common/kx_types.h"

namespace kx {

struct TkxConsoleKey {
  std::uint16_t key_code = 0;
  TkxKeyState key_state;
};

// The key that types ch: letters, digits, blank, Tab and the printable ASCII
// punctuation. False for anything else (control characters, non-ASCII text),
// which no single key types; key is left unchanged then.
bool console_key_for_char(char16_t ch, TkxConsoleKey& key);

// The character an application would insert for a key the input method left
// alone; 0 for a key that inserts none (Enter, Backspace, Escape, ...).
char16_t console_char_for_key(const TkxConsoleKey& key);

}  // namespace kx
