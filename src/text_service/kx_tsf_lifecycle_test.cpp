/*
 * Pins the pure shortcut and key rules with literal key codes, so a changed constant or range
 * shows up as a failure. Chord timing is checked from a table of cases, and the key classes by
 * lists of codes that belong and codes that lie just outside. No framework or clock is needed,
 * because ages and key states are passed in as plain values.
 */
#include "text_service/kx_tsf_lifecycle.h"

#include <gtest/gtest.h>

#include "common/kx_shortcut.h"

namespace kx {
namespace {

TEST(TsfLifecycle, ChordDecisionLetsOneKeystrokeOnTwoChannelsActOnce) {
  // UINT64_MAX stands for a chord never seen. The ages 101 and 501 lie just past the limits of 100
  // and 500, which are themselves still refused.
  const struct {
    TkxTsfShortcutEventSource source;
    bool pending;
    TkxTsfShortcutEventSource previous;
    bool same;
    std::uint64_t age;
    bool repeat;
    bool fire;
  } cases[] = {
      {tses_key_trace, false, tses_key_sink, false, UINT64_MAX, true, false},  // a repeated trace never fires
      {tses_key_sink, false, tses_key_sink, false, UINT64_MAX, false, true},
      {tses_key_sink, true, tses_key_sink, false, 10, false, true},       // another chord
      {tses_key_sink, true, tses_preserved_key, true, 30, false, false},  // the same press, second channel
      {tses_key_sink, true, tses_preserved_key, true, 101, false, true},
      {tses_preserved_key, true, tses_preserved_key, true, 10, false, true},
      {tses_key_trace, true, tses_key_trace, true, 10, false, true},
      {tses_key_sink, true, tses_key_sink, true, 30, true, false},  // auto-repeat on the key sink
      {tses_key_sink, true, tses_key_sink, true, 501, false, true},
  };
  // The message prints both channels and the age, which is enough to find the failing row.
  for (const auto& c : cases)
    EXPECT_EQ(chord_decision(c.source, c.pending, c.previous, c.same, c.age, c.repeat), c.fire)
        << c.source << " " << c.previous << " " << c.age;
}

TEST(TsfLifecycle, OnlyAChordHasAPreservedForm) {
  EXPECT_FALSE(shortcut_to_preserved_key(make_shortcut(16, false, false, false)));  // Shift alone
  TkxShortcut disabled = make_shortcut(32, false, true, false);
  disabled.disabled = true;
  EXPECT_FALSE(shortcut_to_preserved_key(disabled));
  // 84 with Shift and Ctrl keeps its key code and carries just those two modifier bits.
  const std::optional<TkxPreservedKey> key = shortcut_to_preserved_key(make_shortcut(84, true, true, false));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key_code, 84);
  EXPECT_EQ(key->modifiers, kx_preserved_mod_control | kx_preserved_mod_shift);
  EXPECT_EQ(preserved_key_owner(pr_ok, false), tpko_text_service);
  EXPECT_EQ(preserved_key_owner(pr_duplicate, false), tpko_external);
  // A plain failure is told apart only by the system hot key flag, so both of its values are
  // tried.
  EXPECT_EQ(preserved_key_owner(pr_failed, true), tpko_external);
  EXPECT_EQ(preserved_key_owner(pr_failed, false), tpko_none);
}

TEST(TsfLifecycle, TheComposingKeysAreTakenLocallyOnlyWithoutModifiers) {
  TkxKeyState none, shift;
  shift.shift_down = true;
  // Both ends of each range are tried: 65 and 90, 48 and 57, 37 and 40, 186 and 190.
  for (std::uint16_t key : {65, 90, 48, 57, 8, 13, 32, 222, 33, 34, 37, 40, 186, 190, 219, 221})
    EXPECT_TRUE(is_local_composition_key(key, none)) << key;
  // Tab (9) is refused here but is an edit key below; 191, 192 and 220 are neighbours of accepted
  // codes.
  for (std::uint16_t key : {9, 27, 112, 191, 192, 220}) EXPECT_FALSE(is_local_composition_key(key, none)) << key;
  EXPECT_FALSE(is_local_composition_key(65, shift));
  TkxKeyState ctrl, alt;
  ctrl.ctrl_down = true;
  alt.alt_down = true;
  // Shift and Ctrl leave these keys with the composition, so Shift with an arrow still belongs to
  // it; Alt alone takes them out.
  for (std::uint16_t key : {8, 9, 33, 34, 35, 36, 37, 40, 45, 46}) {
    EXPECT_TRUE(is_composition_edit_key(key, none)) << key;
    EXPECT_TRUE(is_composition_edit_key(key, shift)) << key;
    EXPECT_TRUE(is_composition_edit_key(key, ctrl)) << key;
    EXPECT_FALSE(is_composition_edit_key(key, alt)) << key;
  }
  for (std::uint16_t key : {13, 27, 32, 65, 112}) EXPECT_FALSE(is_composition_edit_key(key, none)) << key;
  EXPECT_TRUE(is_modifier_only_key(160));
  EXPECT_FALSE(is_modifier_only_key(65));
}

TEST(TsfLifecycle, UnconfiguredCtrlSpaceAndShiftTransitions) {
  const TkxShortcut shift = make_shortcut(16, false, false, false);
  const TkxShortcut ctrl_space = make_shortcut(32, false, true, false);
  TkxKeyState ctrl;
  ctrl.ctrl_down = true;
  // The Ctrl press itself is reported, before any Space arrives.
  EXPECT_TRUE(is_unconfigured_ctrl_space(shift, 17, ctrl));
  EXPECT_TRUE(is_unconfigured_ctrl_space(shift, 32, ctrl));
  EXPECT_FALSE(is_unconfigured_ctrl_space(ctrl_space, 32, ctrl));
  TkxKeyState shift_down;
  shift_down.shift_down = true;
  // 160 is left Shift and is folded to 16. With plain Shift configured as the shortcut, the same
  // transition is no longer unconfigured.
  EXPECT_TRUE(is_unconfigured_shift_transition(ctrl_space, 160, shift_down));
  EXPECT_FALSE(is_unconfigured_shift_transition(shift, 16, shift_down));
  EXPECT_TRUE(shortcut_is_plain_shift(shift));
  EXPECT_TRUE(shortcut_is_ctrl_space(ctrl_space));
}

}  // namespace
}  // namespace kx
