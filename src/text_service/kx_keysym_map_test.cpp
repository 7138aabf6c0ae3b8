/*
 * Pins the key symbol translation with a table and checks how a modifier's own press and release
 * override the reported bits. Several symbols may share one key, so the table holds pairs such as
 * the two cases of a letter.
 */
#include "text_service/kx_keysym_map.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// The ends of the keypad range (96 and 105) and the start of the function keys (112) guard the
// arithmetic. The last row holds symbols in no range or table row, which must give 0.
TEST(KeysymMap, EverySymbolTheServiceActsOnHasItsVirtualKey) {
  const struct {
    std::uint32_t keysym;
    std::uint16_t key;
  } cases[] = {
      {'n', 'N'},   {'N', 'N'},      {'z', 'Z'},    {'0', 48},     {'9', 57},     {0x21, 49},    {0x29, 48},
      {0x20, 32},   {0xff08, 8},     {0xff0d, 13},  {0xff8d, 13},  {0xff1b, 27},  {0xff55, 33},  {0xff56, 34},
      {0xff51, 37}, {0xff54, 40},    {';', 186},    {'=', 187},    {',', 188},    {'-', 189},    {'.', 190},
      {'>', 190},   {'/', 191},      {'`', 192},    {'[', 219},    {'\\', 220},   {']', 221},    {'\'', 222},
      {'"', 222},   {0xffb0, 96},    {0xffb9, 105}, {0xffae, 110}, {0xffbe, 112}, {0xffc7, 121}, {0xffe1, 16},
      {0xffe2, 16}, {0xffe3, 17},    {0xffe4, 17},  {0xffe9, 18},  {0xffeb, 91},  {0xffec, 92},  {0xffff, 46},
      {0xff50, 36}, {0xff57, 35},    {0xff63, 45},  {0xfe20, 9},   {0xff9c, 35},  {0xff9f, 46},  {0xff9a, 33},
      {0x4e2d, 0},  {0x1008ff13, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(virtual_key_of_keysym(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(KeysymMap, AModifierKeyIsDownAtItsOwnPressAndUpAtItsRelease) {
  TkxKeyState s = key_state_of_fcitx(0, 0xffe1, false);
  EXPECT_TRUE(s.shift_down);
  s = key_state_of_fcitx(kx_fcitx_state_shift, 0xffe1, true);
  EXPECT_FALSE(s.shift_down);
  // Space is no modifier, so the bits pass through unchanged.
  s = key_state_of_fcitx(kx_fcitx_state_ctrl | kx_fcitx_state_caps, ' ', false);
  EXPECT_TRUE(s.ctrl_down);
  EXPECT_TRUE(s.caps_lock);
  EXPECT_FALSE(s.shift_down);
  s = key_state_of_fcitx(kx_fcitx_state_ctrl, 0xffe3, true);
  EXPECT_FALSE(s.ctrl_down);
}

}  // namespace
}  // namespace kx
