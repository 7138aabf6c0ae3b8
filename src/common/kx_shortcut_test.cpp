/*
 * Checks the parsing, printing, validation, matching and normalising of shortcuts, and the page,
 * candidate, character and completion keys that compete for the same physical keys. Most tests
 * loop over a table of inputs and expected results, and stream the input into the failure message
 * where the row would otherwise be hard to find. Text goes through the parser into a shortcut
 * value, and that value is printed again or matched against a key code plus modifier state. The
 * key scheme tests follow the precedence of the conflict rules: completion key over page keys,
 * page keys over second and third candidate keys, and both of those over character keys. The tests
 * share only the constant modifier states below and can run in any order.
 */
#include "common/kx_shortcut.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"

namespace kx {
namespace {

// The fields are Shift, Ctrl, Alt and Caps Lock in that order. The last one stays false in these
// constants; the Caps Lock case in MatchesKeyEvents builds its own state.
constexpr TkxKeyState kNoMods{};
constexpr TkxKeyState kShift{true, false, false, false};
constexpr TkxKeyState kCtrl{false, true, false, false};
constexpr TkxKeyState kCtrlShift{true, true, false, false};
constexpr TkxKeyState kAlt{false, false, true, false};

// Parsing ignores case and surrounding spaces and takes modifiers in any order, but printing has
// one fixed form. "Alt+Shift+Ctrl+Space" therefore comes back as "Ctrl+Shift+Alt+Space", and
// "Control+Escape" as "Ctrl+Esc".
TEST(ShortcutText, ParsesAndPrintsTheAcceptedForms) {
  struct Case {
    const char16_t* text;
    bool ok;
    const char16_t* printed;  // printed form of the parsed shortcut when ok
  };
  const Case cases[] = {
      {u"ctrl + shift + t", true, u"Ctrl+Shift+T"},
      {u"Shift", true, u"Shift"},
      {u"  disabled:  Shift ", true, u"disabled:Shift"},
      {u"disabled:Ctrl+Shift+F10", true, u"disabled:Ctrl+Shift+F10"},
      {u"DISABLED:ctrl+shift+f10", true, u"disabled:Ctrl+Shift+F10"},
      {u"F5", true, u"F5"},
      {u"f24", true, u"F24"},
      {u"Shift+A", true, u"Shift+A"},
      {u"Alt+Shift+Ctrl+Space", true, u"Ctrl+Shift+Alt+Space"},
      {u"Control+Escape", true, u"Ctrl+Esc"},
      {u"Ctrl+numpadplus", true, u"Ctrl+NumpadPlus"},
      {u"Ctrl+Shift+`", true, u"Ctrl+Shift+`"},
      {u"Ctrl+equal", true, u"Ctrl+Equal"},
      {u"Ctrl+\\", true, u"Ctrl+\\"},
      {u"Ctrl+9", true, u"Ctrl+9"},
      {u"Ctrl", false, nullptr},         // no key
      {u"Alt", false, nullptr},          // no key
      {u"Shift+Ctrl", false, nullptr},   // no key
      {u"A+Ctrl", false, nullptr},       // modifier after the key
      {u"Ctrl++", false, nullptr},       // empty part
      {u"Ctrl+Ctrl+A", false, nullptr},  // modifier twice
      {u"Shift+Shift", false, nullptr},  // modifier twice
      {u"Ctrl+A+B", false, nullptr},     // two keys
      {u"A", false, nullptr},            // a plain letter would swallow typing
      {u"Space", false, nullptr},        // likewise
      {u"Ctrl+F25", false, nullptr},     // no such key
      {u"Ctrl+F0", false, nullptr},
      {u"Ctrl+Win", false, nullptr},
      {u"DISABLED:", false, nullptr},
      {u"", false, nullptr},
      {u"   ", false, nullptr},
  };
  for (const Case& c : cases) {
    TkxShortcut s;
    // The return value is compared for rejected text too. u8 turns the UTF-16 text into something
    // the failure message can show.
    EXPECT_EQ(shortcut_from_text(c.text, s), c.ok) << u8(c.text);
    if (c.ok) {
      // This has to stay behind the ok check, because rejected rows hold a null printed pointer.
      EXPECT_EQ(shortcut_to_text(s), c.printed);
    }
  }
}

// Shift plays two roles. On its own it is the key of the shortcut, with no modifier flag set; in
// front of another key it is only a flag.
TEST(ShortcutText, ShiftAloneIsTheShiftKeyWithoutFlags) {
  TkxShortcut s;
  ASSERT_TRUE(shortcut_from_text(u"shift", s));
  EXPECT_EQ(s, make_shortcut(VK_SHIFT, false, false, false));
  ASSERT_TRUE(shortcut_from_text(u"disabled:Ctrl+Shift+F10", s));
  // The "disabled:" prefix sets one flag and leaves the key and modifiers intact, so a shortcut
  // can be switched on again without losing its keys.
  EXPECT_EQ(s.key_code, VK_F10);
  EXPECT_TRUE(s.ctrl_down && s.shift_down && !s.alt_down && s.disabled);
}

// Walks the whole one-byte range of virtual key codes, so a name that prints but does not parse,
// or that parses to another code, fails here.
TEST(ShortcutText, EveryNamedKeyRoundTrips) {
  // Counts the codes that have a name. The total must be 94, so adding or removing a key name
  // means changing the sum at the end of this test as well.
  int named = 0;
  for (int code = 0; code < 256; ++code) {
    const std::u16string name = virtual_key_to_text(static_cast<std::uint16_t>(code));
    if (name.empty()) continue;
    ++named;
    std::uint16_t back = 0;
    // An assert rather than an expect, since comparing the code makes no sense once the name has
    // failed to parse.
    ASSERT_TRUE(key_name_to_virtual_key(name, back)) << code;
    EXPECT_EQ(back, code);
    for (bool disabled : {false, true}) {
      // Ctrl and Alt are set because a bare letter or digit would be rejected as ordinary typing,
      // and then most keys would skip the second half of the round trip.
      TkxShortcut s = make_shortcut(static_cast<std::uint16_t>(code), false, true, true);
      s.disabled = disabled;
      if (!is_valid_shortcut(s)) continue;  // Ctrl or Alt combined with modifiers
      TkxShortcut parsed;
      ASSERT_TRUE(shortcut_from_text(shortcut_to_text(s), parsed)) << code;
      EXPECT_EQ(parsed, s);
    }
  }
  // 18 named keys, 10 digits, 26 letters, 5 numpad keys, F1-F24 and 11 punctuation keys.
  EXPECT_EQ(named, 18 + 10 + 26 + 5 + 24 + 11);
}

// Callers can use the empty string as the sign that a key cannot be shown.
TEST(ShortcutText, KeysWithoutANamePrintEmpty) {
  EXPECT_EQ(virtual_key_to_text(0xFF), u"");
  EXPECT_EQ(virtual_key_to_text(0x5B), u"");  // a system key
  // An unnamed key empties the whole text. A partial "Ctrl+" would not parse back.
  EXPECT_EQ(shortcut_to_text(make_shortcut(0xFF, false, true, false)), u"");
  EXPECT_EQ(virtual_key_to_text(VK_OEM_3), u"`");
}

// Windows has separate codes for the left and right modifier keys. Folding maps both to the
// generic code and must leave other codes alone; 0xA6 is the first code after VK_RMENU and guards
// the upper end of that range.
TEST(Shortcut, FoldsLeftAndRightModifiers) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {VK_LSHIFT, VK_SHIFT},     {VK_RSHIFT, VK_SHIFT}, {VK_LCONTROL, VK_CONTROL},
      {VK_RCONTROL, VK_CONTROL}, {VK_LMENU, VK_MENU},   {VK_RMENU, VK_MENU},
      {VK_SHIFT, VK_SHIFT},      {u'A', u'A'},          {0xA6, 0xA6}};
  for (auto [in, out] : cases) EXPECT_EQ(fold_modifier_virtual_key(in), out) << in;
  // make_shortcut folds as it builds, so shortcuts made through it hold the generic code. Those
  // filled in field by field may not.
  EXPECT_EQ(make_shortcut(VK_RSHIFT, false, false, false).key_code, VK_SHIFT);
}

// The missing key is tested first: key 0 with Ctrl and Shift gives 1. Of the modifier keys only a
// lone Shift is valid; a lone Ctrl gives 2 even without flags. F1 to F24 may stand bare, while the
// code just after F24 gives 3, as a bare letter does.
TEST(Shortcut, ValidityCodes) {
  struct Case {
    TkxShortcut s;
    int code;
  };
  const Case cases[] = {
      {make_shortcut(0, true, true, false), 1},
      {make_shortcut(VK_SHIFT, false, false, false), 0},
      {make_shortcut(VK_LSHIFT, false, false, false), 0},
      {make_shortcut(VK_SHIFT, false, true, false), 2},
      {make_shortcut(VK_CONTROL, false, false, false), 2},
      {make_shortcut(VK_RMENU, true, false, false), 2},
      {make_shortcut(u'A', false, false, true), 0},
      {make_shortcut(VK_F1, false, false, false), 0},
      {make_shortcut(VK_F24, false, false, false), 0},
      {make_shortcut(VK_F24 + 1, false, false, false), 3},
      {make_shortcut(u'A', false, false, false), 3},
      {make_shortcut(VK_SPACE, false, false, false), 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcut_validity_code(c.s), c.code) << c.s.key_code;
    EXPECT_EQ(is_valid_shortcut(c.s), c.code == 0);
  }
}

// A match needs the same key and exactly the same modifiers: Ctrl+. does not fire on Ctrl+Shift+.
// or on a bare period.
TEST(Shortcut, MatchesKeyEvents) {
  const TkxShortcut shift_alone = make_shortcut(VK_SHIFT, false, false, false);
  const TkxShortcut ctrl_period = default_shortcut(1);
  // A copy that differs only in the flag, so the failed match in its row can come from nothing
  // else.
  TkxShortcut disabled = ctrl_period;
  disabled.disabled = true;
  struct Case {
    TkxShortcut s;
    std::uint16_t key;
    TkxKeyState state;
    bool match;
  };
  // Shift alone has to match whether or not the state already reports Shift as down, since its own
  // press may set that bit. Any further modifier, such as Ctrl, still prevents the match.
  const Case cases[] = {
      {shift_alone, VK_RSHIFT, kShift, true},  // the Shift press reports Shift down
      {shift_alone, VK_SHIFT, kNoMods, true},
      {shift_alone, u'A', kShift, false},
      {shift_alone, VK_RSHIFT, kCtrlShift, false},
      {ctrl_period, VK_OEM_PERIOD, kCtrl, true},
      {ctrl_period, VK_OEM_PERIOD, kCtrlShift, false},
      {ctrl_period, VK_OEM_PERIOD, kNoMods, false},
      {ctrl_period, VK_OEM_COMMA, kCtrl, false},
      {disabled, VK_OEM_PERIOD, kCtrl, false},
      {make_shortcut(u'A', false, false, false), u'A', kNoMods, false},  // invalid never matches
      {make_shortcut(VK_SHIFT, false, true, false), VK_LSHIFT, kCtrlShift, false},
      {default_shortcut(3), VK_SPACE, TkxKeyState{true, false, false, true}, true},  // Caps Lock ignored
  };
  for (const Case& c : cases) EXPECT_EQ(shortcut_matches_key(c.s, c.key, c.state), c.match) << c.key;
}

TEST(ShortcutConfig, DefaultsAndIndexAccess) {
  const TkxShortcutConfig d = default_shortcut_config();
  // The signature comes filled in, so a record that starts from the defaults needs no separate
  // step to set it.
  EXPECT_EQ(d.signature, 0x4B585348u);
  // The position in this list is the shortcut index: 0 input mode, 1 punctuation, 2 dictionary
  // variant, 3 full width, 4 open settings.
  const char16_t* texts[] = {u"Shift", u"Ctrl+.", u"Ctrl+Shift+T", u"Shift+Space", u"Ctrl+Shift+F10"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(shortcut_to_text(get_shortcut_by_index(d, i)), texts[i]);
    EXPECT_EQ(get_shortcut_by_index(d, i), default_shortcut(i));
    // Normalising falls back on these defaults, so each must itself be valid, and together they
    // must be free of conflicts. Otherwise the repaired record would be no better than the broken
    // one.
    EXPECT_TRUE(is_valid_shortcut(default_shortcut(i)));
  }
  EXPECT_EQ(d.open_settings, default_shortcut(4));
  EXPECT_FALSE(shortcut_config_has_conflict(d));
  // An index outside 0..4 reads as the empty shortcut rather than as a neighbouring slot.
  EXPECT_EQ(default_shortcut(5), TkxShortcut{});
  EXPECT_EQ(get_shortcut_by_index(d, -1), TkxShortcut{});
  EXPECT_EQ(get_shortcut_by_index(d, 5), TkxShortcut{});
  TkxShortcutConfig c = d;
  // Writes outside 0..4 are dropped without an error, so the record must still equal the defaults
  // after both calls.
  set_shortcut_by_index(c, 5, make_shortcut(VK_F1, false, false, false));
  set_shortcut_by_index(c, -1, make_shortcut(VK_F1, false, false, false));
  EXPECT_EQ(c, d);
  set_shortcut_by_index(c, 2, make_shortcut(VK_F1, false, false, false));
  EXPECT_EQ(c.dictionary_variant_toggle.key_code, VK_F1);
}

// There are two levels of repair. An invalid shortcut costs only its own slot, but a conflict
// between enabled shortcuts resets all five, and disabled flags survive both.
TEST(ShortcutConfig, NormalisationReplacesInvalidAndConflictingShortcuts) {
  // Never initialised: the whole record becomes the defaults.
  TkxShortcutConfig zero{};
  normalize_shortcut_config(zero);
  EXPECT_EQ(zero, default_shortcut_config());

  // Two enabled equal shortcuts: all five go back to their defaults, each
  // keeping its own disabled flag.
  TkxShortcutConfig c = default_shortcut_config();
  // Shift+Space is the default of full_width_toggle, which is left untouched here, so the two now
  // collide.
  c.input_mode_toggle = make_shortcut(VK_SPACE, true, false, false);
  // F2 is valid and collides with nothing, yet it is lost as well, which shows that the reset
  // covers every slot and not just the colliding pair.
  c.punctuation_toggle = make_shortcut((VK_F1 + 1), false, false, false);
  c.open_settings.disabled = true;
  EXPECT_TRUE(shortcut_config_has_conflict(c));
  normalize_shortcut_config(c);
  TkxShortcutConfig expected = default_shortcut_config();
  expected.open_settings.disabled = true;
  EXPECT_EQ(c, expected);

  // With one of the two disabled there is no conflict and nothing changes.
  c = default_shortcut_config();
  c.input_mode_toggle = make_shortcut(VK_SPACE, true, false, false);
  // Same collision as above, but a disabled shortcut cannot fire and so does not count.
  c.input_mode_toggle.disabled = true;
  EXPECT_FALSE(shortcut_config_has_conflict(c));
  TkxShortcutConfig kept = c;
  normalize_shortcut_config(c);
  EXPECT_EQ(c, kept);

  // An invalid shortcut alone is replaced by its default, disabled flag kept.
  c = default_shortcut_config();
  // A bare Q has validity code 3. Its slot should return to Ctrl+. but remain disabled.
  c.punctuation_toggle = make_shortcut(u'Q', false, false, false);
  c.punctuation_toggle.disabled = true;
  // Ctrl+F3 is a valid custom choice next to the invalid one, and must not be reset along with it.
  c.full_width_toggle = make_shortcut((VK_F1 + 2), false, true, false);
  normalize_shortcut_config(c);
  EXPECT_EQ(c.punctuation_toggle.key_code, VK_OEM_PERIOD);
  EXPECT_TRUE(c.punctuation_toggle.disabled);
  EXPECT_EQ(c.full_width_toggle, make_shortcut((VK_F1 + 2), false, true, false));

  // Left and right modifier codes count as the same key.
  c = default_shortcut_config();
  c.full_width_toggle = make_shortcut((VK_F1 + 6), false, false, false);
  // Writing key_code directly bypasses the folding in make_shortcut. The raw left and right codes
  // differ, so the conflict shows only if the check folds them itself.
  c.input_mode_toggle.key_code = VK_LSHIFT;
  c.dictionary_variant_toggle = TkxShortcut{VK_RSHIFT, false, false, false, false};
  EXPECT_TRUE(shortcut_config_has_conflict(c));
}

// Names are trimmed and compared without regard to case. Unknown or empty text gives a default
// instead of an error: minus-plus for paging, tab for completion, none for the other two settings.
TEST(KeySchemes, TextForms) {
  struct PageCase {
    const char16_t* text;
    TkxCandidatePageKeyScheme scheme;
  };
  for (const PageCase& c : {PageCase{u" Brackets ", cpks_brackets},
                            {u"comma-period", cpks_comma_period},
                            {u"SHIFT-TAB", cpks_shift_tab},
                            {u"semicolon-quote", cpks_semicolon_quote},
                            {u"minus-plus", cpks_minus_plus},
                            {u"tab", cpks_minus_plus},
                            {u"", cpks_minus_plus}})
    EXPECT_EQ(page_key_scheme_from_text(c.text), c.scheme);
  // Runs up to the highest ordinal. A new scheme placed after semicolon-quote needs this bound
  // raised, or it goes untested.
  for (int i = 0; i <= cpks_semicolon_quote; ++i) {
    const auto s = static_cast<TkxCandidatePageKeyScheme>(i);
    EXPECT_EQ(page_key_scheme_from_text(page_key_scheme_to_text(s)), s);
  }
  EXPECT_EQ(page_key_scheme_to_text(cpks_shift_tab), u"shift-tab");

  EXPECT_EQ(one_key_completion_key_from_text(u" BackTick "), ock_backtick);
  // The character itself is accepted as a second spelling of "backtick"; "grave" is not, and falls
  // back to tab.
  EXPECT_EQ(one_key_completion_key_from_text(u"`"), ock_backtick);
  EXPECT_EQ(one_key_completion_key_from_text(u"grave"), ock_tab);
  EXPECT_EQ(one_key_completion_key_to_text(ock_backtick), u"backtick");
  EXPECT_EQ(one_key_completion_key_to_text(ock_tab), u"tab");

  // Pair names map to the value of the same pair, whatever its ordinal.
  EXPECT_EQ(second_third_candidate_keys_from_text(u"semicolon-quote"), stck_semicolon_quote);
  EXPECT_EQ(second_third_candidate_keys_from_text(u"MINUS-PLUS"), stck_minus_plus);
  // "shift-tab" is valid for page keys only. It is not one of the key pairs, so it means none
  // here.
  EXPECT_EQ(second_third_candidate_keys_from_text(u"shift-tab"), stck_none);
  EXPECT_EQ(select_character_keys_from_text(u"brackets"), sck_brackets);
  EXPECT_EQ(select_character_keys_from_text(u"semicolon-quote"), sck_semicolon_quote);
  EXPECT_EQ(select_character_keys_from_text(u"nonsense"), sck_none);
  // The last value is comma-period here but semicolon-quote in the loop below. The two enums order
  // the pairs differently, so a value must not be cast from one to the other or to a pair index.
  for (int i = 0; i <= stck_comma_period; ++i) {
    const auto k = static_cast<TkxSecondThirdCandidateKeys>(i);
    EXPECT_EQ(second_third_candidate_keys_from_text(second_third_candidate_keys_to_text(k)), k);
  }
  for (int i = 0; i <= sck_semicolon_quote; ++i) {
    const auto k = static_cast<TkxSelectCharacterKeys>(i);
    EXPECT_EQ(select_character_keys_from_text(select_character_keys_to_text(k)), k);
  }
  // The result is a pair index, not an enum value. The hyphen is required: with a space instead,
  // the same words give 0.
  EXPECT_EQ(key_pair_from_text(u" Comma-Period "), 3);
  EXPECT_EQ(key_pair_from_text(u"comma period"), 0);
}

// An ordinal with no enum value, such as one read from a damaged setting, must become a usable
// value.
TEST(KeySchemes, OutOfRangeOrdinalsAreNormalised) {
  EXPECT_EQ(normalize_page_key_scheme(static_cast<TkxCandidatePageKeyScheme>(5)), cpks_minus_plus);
  EXPECT_EQ(normalize_one_key_completion_key(static_cast<TkxOneKeyCompletionKey>(2)), ock_tab);
  EXPECT_EQ(normalize_second_third_candidate_keys(static_cast<TkxSecondThirdCandidateKeys>(9)), stck_none);
  EXPECT_EQ(normalize_select_character_keys(static_cast<TkxSelectCharacterKeys>(200)), sck_none);
  // The text, pair and virtual key functions normalise their argument themselves, so callers may
  // pass a raw ordinal: 77 acts as minus-plus, which is pair 1.
  EXPECT_EQ(page_key_scheme_to_text(static_cast<TkxCandidatePageKeyScheme>(77)), u"minus-plus");
  EXPECT_EQ(page_key_scheme_key_pair(static_cast<TkxCandidatePageKeyScheme>(77)), 1);
  EXPECT_EQ(one_key_completion_virtual_key(static_cast<TkxOneKeyCompletionKey>(3)), VK_TAB);
  EXPECT_EQ(one_key_completion_virtual_key(ock_backtick), VK_OEM_3);
}

// The stronger setting keeps its keys and the weaker one falls back, so no key is left with two
// meanings.
TEST(KeySchemes, ConflictRules) {
  // Both settings want the Tab key. Completion wins and paging falls back to minus-plus; with the
  // backtick as completion key, shift-tab may stay.
  EXPECT_TRUE(page_keys_conflict_with_completion_key(cpks_shift_tab, ock_tab));
  EXPECT_EQ(effective_page_key_scheme(cpks_shift_tab, ock_tab), cpks_minus_plus);
  EXPECT_EQ(effective_page_key_scheme(cpks_shift_tab, ock_backtick), cpks_shift_tab);
  EXPECT_EQ(effective_page_key_scheme(cpks_brackets, ock_tab), cpks_brackets);

  struct StCase {
    TkxSecondThirdCandidateKeys keys;
    TkxCandidatePageKeyScheme scheme;
    TkxSecondThirdCandidateKeys out;
  };
  // Only an identical pair clears the setting. Shift-tab uses none of the pairs, so minus-plus
  // survives beside it.
  for (const StCase& c : {StCase{stck_brackets, cpks_brackets, stck_none},
                          {stck_minus_plus, cpks_minus_plus, stck_none},
                          {stck_semicolon_quote, cpks_semicolon_quote, stck_none},
                          {stck_brackets, cpks_minus_plus, stck_brackets},
                          {stck_minus_plus, cpks_shift_tab, stck_minus_plus}})
    EXPECT_EQ(effective_second_third_candidate_keys(c.keys, c.scheme), c.out) << int(c.keys) << int(c.scheme);

  struct ScCase {
    TkxSelectCharacterKeys keys;
    TkxCandidatePageKeyScheme scheme;
    TkxSecondThirdCandidateKeys st;
    TkxSelectCharacterKeys out;
  };
  // Character keys come last and yield to either of the others. With brackets for paging and
  // minus-plus for the second and third candidates, a minus-plus choice here becomes none.
  for (const ScCase& c : {ScCase{sck_semicolon_quote, cpks_minus_plus, stck_semicolon_quote, sck_none},
                          {sck_comma_period, cpks_comma_period, stck_none, sck_none},
                          {sck_brackets, cpks_minus_plus, stck_semicolon_quote, sck_brackets},
                          // the second/third keys lose to the page keys, so they no longer block
                          {sck_brackets, cpks_brackets, stck_brackets, sck_none},
                          {sck_minus_plus, cpks_brackets, stck_minus_plus, sck_none},
                          {sck_minus_plus, cpks_shift_tab, stck_none, sck_minus_plus}})
    EXPECT_EQ(effective_select_character_keys(c.keys, c.scheme, c.st), c.out) << int(c.keys);
}

TEST(KeySchemes, PageKeys) {
  // Shift+Tab pages back and Tab forward once the completion key is the backtick.
  const TkxCandidatePageKeyScheme st = effective_page_key_scheme(cpks_shift_tab, ock_backtick);
  // Each row gives the expected answer for both directions, so a key that wrongly pages both ways
  // is caught.
  const struct {
    const char* what;
    TkxCandidatePageKeyScheme scheme;
    std::uint16_t key;
    TkxKeyState state;
    bool previous, next;
  } cases[] = {
      {"Shift+Tab pages back", st, VK_TAB, kShift, true, false},
      {"Tab pages forward", st, VK_TAB, kNoMods, false, true},
      {"Ctrl+Tab pages nowhere", st, VK_TAB, kCtrl, false, false},
      {"minus pages back", cpks_minus_plus, VK_OEM_MINUS, kNoMods, true, false},
      {"Shift must be up", cpks_minus_plus, VK_OEM_MINUS, kShift, false, false},
      {"plus pages forward", cpks_minus_plus, VK_OEM_PLUS, kNoMods, false, true},
      {"Alt+plus pages nowhere", cpks_minus_plus, VK_OEM_PLUS, kAlt, false, false},
      {"[ pages back", cpks_brackets, VK_OEM_4, kNoMods, true, false},
      {"period pages forward", cpks_comma_period, VK_OEM_PERIOD, kNoMods, false, true},
      {"quote pages forward", cpks_semicolon_quote, VK_OEM_7, kNoMods, false, true},
      {"Tab is no key of the semicolon scheme", cpks_semicolon_quote, VK_TAB, kNoMods, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_previous_page_key(c.scheme, c.key, c.state), c.previous) << c.what;
    EXPECT_EQ(is_next_page_key(c.scheme, c.key, c.state), c.next) << c.what;
  }

  // Pair 0 has no keys, so even key code 0 must not match it. Index 5 lies just past the last pair
  // and must not match either.
  EXPECT_EQ(match_key_pair(0, 0, kNoMods), -1);
  EXPECT_EQ(match_key_pair(5, VK_OEM_MINUS, kNoMods), -1);
  EXPECT_EQ(match_key_pair(3, VK_OEM_COMMA, kNoMods), 0);
  EXPECT_EQ(match_key_pair(3, VK_OEM_PERIOD, kNoMods), 1);
  EXPECT_EQ(match_key_pair(3, VK_OEM_PERIOD, kCtrl), -1);
}

// These matchers apply the conflict rules themselves, so they can be given the configured values
// without reducing them to the effective ones first.
TEST(KeySchemes, CandidateAndCharacterKeys) {
  int index = 0;
  EXPECT_TRUE(match_second_third_candidate_key(stck_semicolon_quote, cpks_minus_plus, VK_OEM_1, kNoMods, index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(match_second_third_candidate_key(stck_semicolon_quote, cpks_minus_plus, VK_OEM_7, kNoMods, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(match_second_third_candidate_key(stck_semicolon_quote, cpks_minus_plus, VK_OEM_7, kShift, index));
  // A failed match overwrites the 2 left by the previous call, so a caller must not expect an
  // earlier index to survive.
  EXPECT_EQ(index, -1);
  // The same keys as the page keys are no second/third keys at all.
  EXPECT_FALSE(match_second_third_candidate_key(stck_minus_plus, cpks_minus_plus, VK_OEM_MINUS, kNoMods, index));
  EXPECT_FALSE(match_second_third_candidate_key(stck_none, cpks_minus_plus, VK_OEM_1, kNoMods, index));

  // Starts as true so that the first check proves the function really writes false for the opening
  // bracket.
  bool last = true;
  EXPECT_TRUE(match_select_character_key(sck_brackets, cpks_minus_plus, stck_none, VK_OEM_4, kNoMods, last));
  EXPECT_FALSE(last);
  EXPECT_TRUE(match_select_character_key(sck_brackets, cpks_minus_plus, stck_none, VK_OEM_6, kNoMods, last));
  EXPECT_TRUE(last);
  // The second and third candidate keys already own the brackets, so "]" no longer picks a
  // character.
  EXPECT_FALSE(match_select_character_key(sck_brackets, cpks_minus_plus, stck_brackets, VK_OEM_6, kNoMods, last));

  // The plain form needs every modifier up and the Shift form needs Shift alone, so one key event
  // cannot satisfy both. Ctrl+Shift+Tab satisfies neither.
  EXPECT_TRUE(is_one_key_completion_key(ock_tab, VK_TAB, kNoMods));
  EXPECT_FALSE(is_one_key_completion_key(ock_tab, VK_TAB, kShift));
  EXPECT_FALSE(is_one_key_completion_key(ock_backtick, VK_TAB, kNoMods));
  EXPECT_TRUE(is_one_key_completion_key(ock_backtick, VK_OEM_3, kNoMods));
  EXPECT_TRUE(is_shift_one_key_completion_key(ock_backtick, VK_OEM_3, kShift));
  EXPECT_FALSE(is_shift_one_key_completion_key(ock_tab, VK_TAB, kCtrlShift));
  EXPECT_FALSE(is_shift_one_key_completion_key(ock_tab, VK_TAB, kNoMods));
}

// Text is trimmed before the edge is taken, so "  中文字 " yields 字 rather than a space, and blank or
// empty text yields an empty string.
TEST(KeySchemes, EdgeTextElementKeepsSurrogatePairsWhole) {
  // This character lies outside the 16-bit range and takes a high and a low surrogate. Returning
  // one unit of it would give broken text.
  const std::u16string supplementary = u"\U00020000";  // two units
  struct Case {
    std::u16string text;
    bool last;
    std::u16string out;
  };
  // A surrogate without its partner is returned as a single unit; the neighbouring x must not be
  // drawn into a false pair.
  const Case cases[] = {
      {u"中文" + supplementary, true, supplementary},
      {supplementary + u"中文", false, supplementary},
      {u"  中文字 ", true, u"字"},
      {u"  中文字 ", false, u"中"},
      {u"a", true, u"a"},
      {u"   ", true, u""},
      {u"", false, u""},
      {std::u16string{u'x', char16_t(0xDC00)}, true, std::u16string{char16_t(0xDC00)}},  // lone low surrogate
      {std::u16string{char16_t(0xD800), u'x'}, false, std::u16string{char16_t(0xD800)}},
  };
  for (const Case& c : cases) EXPECT_EQ(edge_text_element(c.text, c.last), c.out);
}

}  // namespace
}  // namespace kx
