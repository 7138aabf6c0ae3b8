/*
 * Checks the character-to-key mapping and its inverse without a host or a session. One table pins
 * chosen characters to their codes, a sweep over printable ASCII sends each character through both
 * functions, and the remaining tests cover input that has no key and keys that have no character.
 * The sweep proves that the two directions agree, but a code wrong in both would pass it, which is
 * why the table is needed as well.
 */
#include "console/kx_console_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "common/kx_virtual_keys.h"

namespace kx {
namespace {

// Several codes are written as numbers, such as 0x4E for 'n', which is VK_A + 13, so the offset
// arithmetic is checked against values it did not produce.
TEST(ConsoleKeys, CharactersBecomeTheirUsKeyboardKeys) {
  struct Case {
    char16_t ch;
    std::uint16_t key_code;
    bool shift;
  };
  const Case cases[] = {
      {u'a', VK_A, false},          {u'z', VK_Z, false},         {u'n', 0x4E, false},
      {u'A', VK_A, true},           {u'Q', 0x51, true},          {u'0', VK_0, false},
      {u'9', VK_9, false},          {u')', VK_0, true},          {u'!', 0x31, true},
      {u'@', 0x32, true},           {u'(', VK_9, true},          {u' ', VK_SPACE, false},
      {u'\t', VK_TAB, false},       {u';', VK_OEM_1, false},     {u':', VK_OEM_1, true},
      {u'=', VK_OEM_PLUS, false},   {u'+', VK_OEM_PLUS, true},   {u',', VK_OEM_COMMA, false},
      {u'<', VK_OEM_COMMA, true},   {u'-', VK_OEM_MINUS, false}, {u'_', VK_OEM_MINUS, true},
      {u'.', VK_OEM_PERIOD, false}, {u'>', VK_OEM_PERIOD, true}, {u'/', VK_OEM_2, false},
      {u'?', VK_OEM_2, true},       {u'`', VK_OEM_3, false},     {u'~', VK_OEM_3, true},
      {u'[', VK_OEM_4, false},      {u'{', VK_OEM_4, true},      {u'\\', VK_OEM_5, false},
      {u'|', VK_OEM_5, true},       {u']', VK_OEM_6, false},     {u'}', VK_OEM_6, true},
      {u'\'', VK_OEM_7, false},     {u'"', VK_OEM_7, true},
  };
  for (const Case& c : cases) {
    TkxConsoleKey key;
    ASSERT_TRUE(console_key_for_char(c.ch, key)) << static_cast<int>(c.ch);
    EXPECT_EQ(key.key_code, c.key_code) << static_cast<char>(c.ch);
    EXPECT_EQ(key.key_state.shift_down, c.shift) << static_cast<char>(c.ch);
    // Shift is the only modifier that typing a character may set; with Ctrl or Alt down,
    // console_char_for_key would return 0.
    EXPECT_FALSE(key.key_state.ctrl_down || key.key_state.alt_down || key.key_state.caps_lock)
        << static_cast<char>(c.ch);
  }
}

// Every printable ASCII character has its own key and gives itself back when
// the application types that key, so none is sent as another.
TEST(ConsoleKeys, EveryPrintableCharacterHasItsOwnKeyAndTypesItself) {
  // A key is identified by code and Shift together: '1' and '!' share a code and differ only in
  // Shift.
  std::set<std::pair<std::uint16_t, bool>> seen;
  for (char16_t ch = 0x20; ch <= 0x7E; ++ch) {
    TkxConsoleKey key;
    ASSERT_TRUE(console_key_for_char(ch, key)) << static_cast<char>(ch);
    EXPECT_TRUE(seen.insert({key.key_code, key.key_state.shift_down}).second)
        << static_cast<char>(ch) << " shares its key";
    EXPECT_EQ(console_char_for_key(key), ch) << static_cast<char>(ch);
  }
  // 0x7E - 0x20 + 1 is 95, one entry for each character of the sweep.
  EXPECT_EQ(seen.size(), 95u);
}

TEST(ConsoleKeys, CharactersNoKeyTypesAreRefusedAndLeaveTheKeyAlone) {
  // u'\0' guards the table lookup, since the string of shifted digits ends in a zero that the
  // search must not reach.
  for (char16_t ch : {u'\0', u'\n', u'\r', u'\x1B', u'\x7F', u'\u00E9', u'\u4F60', u'\u3002', u'\uFF0C'}) {
    TkxConsoleKey key;
    // A marker value: a write to the key before the refusal would replace it and fail the second
    // check.
    key.key_code = 0x1234;
    EXPECT_FALSE(console_key_for_char(ch, key)) << static_cast<int>(ch);
    EXPECT_EQ(key.key_code, 0x1234) << static_cast<int>(ch);
  }
}

TEST(ConsoleKeys, KeysThatInsertNoCharacter) {
  struct Case {
    std::uint16_t key_code;
    TkxKeyState state;
    char16_t expected;
  };
  // The braces fill the key state by position, in the order Shift, Ctrl, Alt, Caps Lock, so
  // reordering those members would change what the cases test.
  const Case cases[] = {
      {VK_RETURN, {}, 0},
      {VK_BACK, {}, 0},
      {VK_ESCAPE, {}, 0},
      {VK_LEFT, {}, 0},
      {VK_A, {false, true, false, false}, 0},     // Ctrl+A
      {VK_0, {false, false, true, false}, 0},     // Alt+0
      {VK_A, {false, false, false, true}, u'A'},  // Caps Lock
      {VK_A, {true, false, false, true}, u'a'},   // Shift inverts it again
      {0x31, {false, false, false, true}, u'1'},  // Caps Lock leaves digits alone
  };
  for (const Case& c : cases) {
    TkxConsoleKey key;
    key.key_code = c.key_code;
    key.key_state = c.state;
    EXPECT_EQ(console_char_for_key(key), c.expected) << c.key_code;
  }
}

}  // namespace
}  // namespace kx
