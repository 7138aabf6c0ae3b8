/*
 * Converts keyboard settings between enumerations, text and virtual keys, and decides whether a
 * key press matches them. Paging, second/third candidate and select-character settings all map to
 * an index in one table of key pairs, which lets clashes be found by comparing indexes. Paging
 * wins over second/third keys, and those win over select-character keys. The second half handles
 * the configurable shortcuts: text parsing and printing, validity, repair of a stored
 * configuration, and matching.
 */
#include "common/kx_shortcut.h"

#include <vector>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"

namespace kx {

namespace {

// The order inside a pair carries meaning: for paging, first goes back and second goes forward;
// for candidates, first picks index 1 and second index 2.
struct TkxKeyPair {
  const char16_t* name;
  std::uint16_t first;
  std::uint16_t second;
};

// The position is the pair index used by the three mapping tables below, so reordering rows means
// changing those tables too. Row 0 stands for no keys.
constexpr TkxKeyPair kKeyPairs[kx_key_pair_count] = {
    {u"none", 0, 0},
    {u"minus-plus", VK_OEM_MINUS, VK_OEM_PLUS},
    {u"brackets", VK_OEM_4, VK_OEM_6},
    {u"comma-period", VK_OEM_COMMA, VK_OEM_PERIOD},
    {u"semicolon-quote", VK_OEM_1, VK_OEM_7},
};

constexpr const char16_t* kPageSchemeNames[] = {u"minus-plus", u"brackets", u"comma-period", u"shift-tab",
                                                u"semicolon-quote"};
// Indexed by scheme value, in the same order as kPageSchemeNames. Shift-tab maps to 0 because it
// uses one key with and without Shift, not two keys, so is_page_key handles it apart.
constexpr int kPageSchemePairs[] = {1, 2, 3, 0, 4};
// Each enumeration orders the pairs its own way: here value 1 is pair 4, semicolon-quote, while in
// the next table value 1 is pair 2, brackets.
constexpr int kSecondThirdPairs[] = {0, 4, 1, 2, 3};
constexpr int kSelectCharacterPairs[] = {0, 2, 1, 3, 4};

struct TkxKeyName {
  std::uint16_t code;
  const char16_t* printed;
  const char16_t* accepted;  // upper case
  const char16_t* also_accepted;
};

// Used in both directions: virtual_key_to_text returns printed, and key_name_to_virtual_key
// compares upper-cased input with the accepted names. Printed and accepted must differ only in
// case, or printed text would not read back. No name contains "+", because shortcut_from_text
// splits there; hence "Equal" and "NumpadPlus".
constexpr TkxKeyName kKeyNames[] = {
    {VK_BACK, u"Backspace", u"BACKSPACE", nullptr},
    {VK_TAB, u"Tab", u"TAB", nullptr},
    {VK_RETURN, u"Enter", u"ENTER", nullptr},
    {VK_SHIFT, u"Shift", u"SHIFT", nullptr},
    {VK_CONTROL, u"Ctrl", u"CTRL", u"CONTROL"},
    {VK_MENU, u"Alt", u"ALT", nullptr},
    {VK_ESCAPE, u"Esc", u"ESC", u"ESCAPE"},
    {VK_SPACE, u"Space", u"SPACE", nullptr},
    {VK_PRIOR, u"PageUp", u"PAGEUP", nullptr},
    {VK_NEXT, u"PageDown", u"PAGEDOWN", nullptr},
    {VK_END, u"End", u"END", nullptr},
    {VK_HOME, u"Home", u"HOME", nullptr},
    {VK_LEFT, u"Left", u"LEFT", nullptr},
    {VK_UP, u"Up", u"UP", nullptr},
    {VK_RIGHT, u"Right", u"RIGHT", nullptr},
    {VK_DOWN, u"Down", u"DOWN", nullptr},
    {VK_INSERT, u"Insert", u"INSERT", nullptr},
    {VK_DELETE, u"Delete", u"DELETE", nullptr},
    {VK_MULTIPLY, u"NumpadMultiply", u"NUMPADMULTIPLY", nullptr},
    {VK_ADD, u"NumpadPlus", u"NUMPADPLUS", nullptr},
    {VK_SUBTRACT, u"NumpadMinus", u"NUMPADMINUS", nullptr},
    {VK_DECIMAL, u"NumpadDecimal", u"NUMPADDECIMAL", nullptr},
    {VK_DIVIDE, u"NumpadDivide", u"NUMPADDIVIDE", nullptr},
    {VK_OEM_1, u";", u";", nullptr},
    {VK_OEM_PLUS, u"Equal", u"EQUAL", nullptr},
    {VK_OEM_COMMA, u",", u",", nullptr},
    {VK_OEM_MINUS, u"-", u"-", nullptr},
    {VK_OEM_PERIOD, u".", u".", nullptr},
    {VK_OEM_2, u"/", u"/", nullptr},
    {VK_OEM_3, u"`", u"`", nullptr},
    {VK_OEM_4, u"[", u"[", nullptr},
    {VK_OEM_5, u"\\", u"\\", nullptr},
    {VK_OEM_6, u"]", u"]", nullptr},
    {VK_OEM_7, u"'", u"'", nullptr},
};

// First enumeration value (in ordinal order) whose key pair is pair_index.
template <typename E, std::size_t N>
E first_value_with_pair(const int (&pairs)[N], int pair_index) {
  for (std::size_t i = 0; i < N; ++i)
    if (pairs[i] == pair_index) return static_cast<E>(i);
  // A pair missing from the table falls back to value 0, which for both callers is the "none"
  // setting.
  return static_cast<E>(0);
}

}  // namespace

// Pair 0 yields the text "none", while an index outside the table yields an empty string.
std::u16string key_pair_name(int pair_index) {
  if (pair_index < 0 || pair_index >= kx_key_pair_count) return {};
  return kKeyPairs[pair_index].name;
}

// This and the three functions below replace a value above the last enumerator by a default. The
// results index fixed arrays, so lookups must normalize first.
TkxCandidatePageKeyScheme normalize_page_key_scheme(TkxCandidatePageKeyScheme scheme) {
  return scheme <= cpks_semicolon_quote ? scheme : cpks_minus_plus;
}

TkxOneKeyCompletionKey normalize_one_key_completion_key(TkxOneKeyCompletionKey key) {
  return key <= ock_backtick ? key : ock_tab;
}

TkxSecondThirdCandidateKeys normalize_second_third_candidate_keys(TkxSecondThirdCandidateKeys keys) {
  return keys <= stck_comma_period ? keys : stck_none;
}

TkxSelectCharacterKeys normalize_select_character_keys(TkxSelectCharacterKeys keys) {
  return keys <= sck_semicolon_quote ? keys : sck_none;
}

std::u16string page_key_scheme_to_text(TkxCandidatePageKeyScheme scheme) {
  return kPageSchemeNames[normalize_page_key_scheme(scheme)];
}

// Ignores surrounding blanks and ASCII letter case; unknown text gives minus-plus, the same
// default as normalize_page_key_scheme.
TkxCandidatePageKeyScheme page_key_scheme_from_text(std::u16string_view text) {
  const std::u16string t = ascii_lower(trim_view(text));
  if (t == u"brackets") return cpks_brackets;
  if (t == u"comma-period") return cpks_comma_period;
  if (t == u"shift-tab") return cpks_shift_tab;
  if (t == u"semicolon-quote") return cpks_semicolon_quote;
  return cpks_minus_plus;
}

std::u16string one_key_completion_key_to_text(TkxOneKeyCompletionKey key) {
  return normalize_one_key_completion_key(key) == ock_backtick ? u"backtick" : u"tab";
}

TkxOneKeyCompletionKey one_key_completion_key_from_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  // Accepts the key's own character as well as its name; anything else means Tab.
  if (same_text_ascii_ci(t, u"backtick") || t == u"`") return ock_backtick;
  return ock_tab;
}

std::u16string second_third_candidate_keys_to_text(TkxSecondThirdCandidateKeys keys) {
  return key_pair_name(second_third_candidate_keys_key_pair(keys));
}

TkxSecondThirdCandidateKeys second_third_candidate_keys_from_text(std::u16string_view text) {
  // Goes from text to pair index to enumeration value: "Brackets" is pair 2, which sits at
  // position 3 of kSecondThirdPairs. Unknown text is pair 0 and ends as "none".
  return first_value_with_pair<TkxSecondThirdCandidateKeys>(kSecondThirdPairs, key_pair_from_text(text));
}

std::u16string select_character_keys_to_text(TkxSelectCharacterKeys keys) {
  return key_pair_name(select_character_keys_key_pair(keys));
}

TkxSelectCharacterKeys select_character_keys_from_text(std::u16string_view text) {
  return first_value_with_pair<TkxSelectCharacterKeys>(kSelectCharacterPairs, key_pair_from_text(text));
}

int key_pair_from_text(std::u16string_view text) {
  const std::u16string t = ascii_lower(trim_view(text));
  for (int i = 0; i < kx_key_pair_count; ++i)
    if (t == kKeyPairs[i].name) return i;
  return 0;
}

int page_key_scheme_key_pair(TkxCandidatePageKeyScheme scheme) {
  return kPageSchemePairs[normalize_page_key_scheme(scheme)];
}

int second_third_candidate_keys_key_pair(TkxSecondThirdCandidateKeys keys) {
  return kSecondThirdPairs[normalize_second_third_candidate_keys(keys)];
}

int select_character_keys_key_pair(TkxSelectCharacterKeys keys) {
  return kSelectCharacterPairs[normalize_select_character_keys(keys)];
}

std::uint16_t one_key_completion_virtual_key(TkxOneKeyCompletionKey key) {
  return normalize_one_key_completion_key(key) == ock_backtick ? VK_OEM_3 : VK_TAB;
}

// Tab can't both turn pages and complete. Only the shift-tab scheme uses Tab, so no other scheme
// can clash with the completion key here.
bool page_keys_conflict_with_completion_key(TkxCandidatePageKeyScheme scheme, TkxOneKeyCompletionKey key) {
  return normalize_page_key_scheme(scheme) == cpks_shift_tab && normalize_one_key_completion_key(key) == ock_tab;
}

// Falls back to minus-plus on a clash, so paging keeps working and the completion key keeps Tab.
TkxCandidatePageKeyScheme effective_page_key_scheme(TkxCandidatePageKeyScheme scheme, TkxOneKeyCompletionKey key) {
  if (page_keys_conflict_with_completion_key(scheme, key)) return cpks_minus_plus;
  return normalize_page_key_scheme(scheme);
}

TkxSecondThirdCandidateKeys effective_second_third_candidate_keys(TkxSecondThirdCandidateKeys keys,
                                                                  TkxCandidatePageKeyScheme scheme) {
  // Paging keeps a shared pair. Under shift-tab the page pair is 0, so no real pair is taken away,
  // and "none" against 0 still gives "none".
  if (second_third_candidate_keys_key_pair(keys) == page_key_scheme_key_pair(scheme)) return stck_none;
  return normalize_second_third_candidate_keys(keys);
}

// Lowest in priority: the pair is given up if paging or the second/third keys already use it. With
// minus-plus paging and brackets for second/third, a brackets setting here becomes sck_none.
TkxSelectCharacterKeys effective_select_character_keys(TkxSelectCharacterKeys keys, TkxCandidatePageKeyScheme scheme,
                                                       TkxSecondThirdCandidateKeys second_third_keys) {
  const int pair = select_character_keys_key_pair(keys);
  const int second_third_pair =
      second_third_candidate_keys_key_pair(effective_second_third_candidate_keys(second_third_keys, scheme));
  if (pair == page_key_scheme_key_pair(scheme) || pair == second_third_pair) return sck_none;
  return normalize_select_character_keys(keys);
}

// Returns 0 for the pair's first key, 1 for its second and -1 for no match. A held Shift, Ctrl or
// Alt rules out a match, so Shift with the minus key is not a paging key.
int match_key_pair(int pair_index, std::uint16_t key, const TkxKeyState& state) {
  if (state.shift_down || state.ctrl_down || state.alt_down) return -1;
  // Index 0 is refused as well, since its key codes are 0 and a key value of 0 would otherwise
  // match.
  if (pair_index < 1 || pair_index >= kx_key_pair_count) return -1;
  if (key == kKeyPairs[pair_index].first) return 0;
  if (key == kKeyPairs[pair_index].second) return 1;
  return -1;
}

bool is_page_key(TkxCandidatePageKeyScheme scheme, std::uint16_t key, const TkxKeyState& state, bool forward) {
  if (state.ctrl_down || state.alt_down) return false;
  scheme = normalize_page_key_scheme(scheme);
  // Plain Tab pages forward and Shift+Tab back: forward needs Shift up, backward needs it down.
  // This has to be settled before match_key_pair, which rejects a held Shift.
  if (scheme == cpks_shift_tab) return key == VK_TAB && state.shift_down != forward;
  return match_key_pair(page_key_scheme_key_pair(scheme), key, state) == (forward ? 1 : 0);
}

bool is_previous_page_key(TkxCandidatePageKeyScheme scheme, std::uint16_t key, const TkxKeyState& state) {
  return is_page_key(scheme, key, state, false);
}

bool is_next_page_key(TkxCandidatePageKeyScheme scheme, std::uint16_t key, const TkxKeyState& state) {
  return is_page_key(scheme, key, state, true);
}

bool match_second_third_candidate_key(TkxSecondThirdCandidateKeys keys, TkxCandidatePageKeyScheme scheme,
                                      std::uint16_t key, const TkxKeyState& state, int& index) {
  const int pair = second_third_candidate_keys_key_pair(effective_second_third_candidate_keys(keys, scheme));
  const int r = match_key_pair(pair, key, state);
  // The first key gives 1, the second 2, and no match gives -1, so index is written on every path.
  index = r >= 0 ? r + 1 : -1;
  return r >= 0;
}

// Reports through last which key of the pair was pressed: false for the first, true for the
// second. On a failed match last is false too, so the return value has to be checked first.
bool match_select_character_key(TkxSelectCharacterKeys keys, TkxCandidatePageKeyScheme scheme,
                                TkxSecondThirdCandidateKeys second_third_keys, std::uint16_t key,
                                const TkxKeyState& state, bool& last) {
  const int pair = select_character_keys_key_pair(effective_select_character_keys(keys, scheme, second_third_keys));
  const int r = match_key_pair(pair, key, state);
  last = r == 1;
  return r >= 0;
}

bool is_one_key_completion_key(TkxOneKeyCompletionKey completion_key, std::uint16_t key, const TkxKeyState& state) {
  return !state.shift_down && !state.ctrl_down && !state.alt_down &&
         key == one_key_completion_virtual_key(completion_key);
}

// The same key as is_one_key_completion_key but with Shift required, so one press can never
// satisfy both.
bool is_shift_one_key_completion_key(TkxOneKeyCompletionKey completion_key, std::uint16_t key,
                                     const TkxKeyState& state) {
  return state.shift_down && !state.ctrl_down && !state.alt_down &&
         key == one_key_completion_virtual_key(completion_key);
}

// Returns the first or last character of the trimmed text. The helpers supply its length in UTF-16
// units, so a character of two units is not cut in half.
std::u16string edge_text_element(std::u16string_view text, bool last) {
  const std::u16string t = trim(text);
  if (t.empty()) return {};
  if (last) return t.substr(t.size() - char_units_before(t, t.size()));
  return t.substr(0, char_units_at(t, 0));
}

// Maps left and right modifier codes to the side-neutral one, so either Shift key equals VK_SHIFT.
// Other codes pass through unchanged.
std::uint16_t fold_modifier_virtual_key(std::uint16_t code) {
  switch (code) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return code;
  }
}

TkxShortcut make_shortcut(std::uint16_t key, bool shift, bool ctrl, bool alt) {
  TkxShortcut s;
  s.key_code = fold_modifier_virtual_key(key);
  s.shift_down = shift;
  s.ctrl_down = ctrl;
  s.alt_down = alt;
  s.disabled = false;
  return s;
}

// The defaults for 0 to 4 are Shift alone, Ctrl+., Ctrl+Shift+T, Shift+Space and Ctrl+Shift+F10.
// They are all valid and differ from each other, which normalize_shortcut_config relies on when it
// falls back to them.
TkxShortcut default_shortcut(int index) {
  switch (index) {
    case 0: return make_shortcut(VK_SHIFT, false, false, false);
    case 1: return make_shortcut(VK_OEM_PERIOD, false, true, false);
    case 2: return make_shortcut(u'T', true, true, false);
    case 3: return make_shortcut(VK_SPACE, true, false, false);
    case 4: return make_shortcut(VK_F10, true, true, false);
    default: return TkxShortcut{};
  }
}

TkxShortcutConfig default_shortcut_config() {
  TkxShortcutConfig c;
  c.signature = kx_shortcut_config_signature;
  for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i) set_shortcut_by_index(c, i, default_shortcut(i));
  return c;
}

TkxShortcut get_shortcut_by_index(const TkxShortcutConfig& config, int index) {
  if (index < 0 || index >= TkxShortcutConfig::kActionCount) return TkxShortcut{};
  return config.action(index);
}

// An index out of range is ignored silently; the getter answers it with a default-constructed
// shortcut.
void set_shortcut_by_index(TkxShortcutConfig& config, int index, const TkxShortcut& shortcut) {
  if (index < 0 || index >= TkxShortcutConfig::kActionCount) return;
  config.action(index) = shortcut;
}

// The disabled flag takes part in the comparison, so the same keys enabled and disabled are not
// equal.
bool shortcuts_equal(const TkxShortcut& a, const TkxShortcut& b) {
  return fold_modifier_virtual_key(a.key_code) == fold_modifier_virtual_key(b.key_code) &&
         a.shift_down == b.shift_down && a.ctrl_down == b.ctrl_down && a.alt_down == b.alt_down &&
         a.disabled == b.disabled;
}

// Compares each pair of actions once. Disabled entries are skipped, so they may share keys with an
// enabled action.
bool shortcut_config_has_conflict(const TkxShortcutConfig& config) {
  for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i) {
    const TkxShortcut& a = config.action(i);
    if (a.disabled) continue;
    for (int j = i + 1; j < TkxShortcutConfig::kActionCount; ++j) {
      const TkxShortcut& b = config.action(j);
      if (!b.disabled && shortcuts_equal(a, b)) return true;
    }
  }
  return false;
}

// Returns 0 for a usable shortcut, 1 for no key, 2 for a modifier that can't serve as the key, and
// 3 for a key that needs a modifier. Shift alone gives 0, Ctrl alone 2, A alone 3, Ctrl+A 0 and F5
// alone 0. The disabled flag is not looked at.
int shortcut_validity_code(const TkxShortcut& shortcut) {
  const std::uint16_t key = fold_modifier_virtual_key(shortcut.key_code);
  const bool any_modifier = shortcut.shift_down || shortcut.ctrl_down || shortcut.alt_down;
  if (key == 0) return 1;
  if (key == VK_SHIFT) return any_modifier ? 2 : 0;
  if (key == VK_CONTROL || key == VK_MENU) return 2;
  if (any_modifier) return 0;
  if (key >= VK_F1 && key <= VK_F24) return 0;
  return 3;
}

bool is_valid_shortcut(const TkxShortcut& shortcut) { return shortcut_validity_code(shortcut) == 0; }

// Repairs a configuration in place, in three stages: a wrong signature discards everything,
// including the disabled flags; then invalid entries are replaced one by one; then a remaining
// conflict resets all actions.
void normalize_shortcut_config(TkxShortcutConfig& config) {
  if (config.signature != kx_shortcut_config_signature) {
    config = default_shortcut_config();
    return;
  }
  for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i) {
    TkxShortcut& s = config.action(i);
    if (!is_valid_shortcut(s)) {
      // The user's on/off choice is saved across the reset, because default_shortcut returns an
      // enabled entry for the known actions.
      const bool disabled = s.disabled;
      s = default_shortcut(i);
      s.disabled = disabled;
    }
  }
  // Has to run after the repair above, which can itself cause a clash: if action 3 falls back to
  // Shift+Space while action 1 already uses it, all actions return to their defaults. Replacing
  // just one of them could clash with yet another.
  if (shortcut_config_has_conflict(config)) {
    for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i) {
      TkxShortcut& s = config.action(i);
      const bool disabled = s.disabled;
      s = default_shortcut(i);
      s.disabled = disabled;
    }
  }
}

// Modifiers must match exactly, not just be included: Ctrl+Shift+. does not trigger a shortcut set
// to Ctrl+. alone.
bool shortcut_matches_key(const TkxShortcut& shortcut, std::uint16_t key, const TkxKeyState& state) {
  if (shortcut.disabled || !is_valid_shortcut(shortcut)) return false;
  const std::uint16_t folded = fold_modifier_virtual_key(key);
  if (folded != fold_modifier_virtual_key(shortcut.key_code)) return false;
  // The press of a modifier key itself reports that modifier as down; it does
  // not count as the modifier being held.
  const bool shift = state.shift_down && folded != VK_SHIFT;
  const bool ctrl = state.ctrl_down && folded != VK_CONTROL;
  const bool alt = state.alt_down && folded != VK_MENU;
  return shift == shortcut.shift_down && ctrl == shortcut.ctrl_down && alt == shortcut.alt_down;
}

std::u16string virtual_key_to_text(std::uint16_t code) {
  // Digit and letter key codes equal their ASCII characters, so the code itself is the text.
  if ((code >= VK_0 && code <= VK_9) || (code >= VK_A && code <= VK_Z)) return std::u16string(1, char16_t(code));
  KX_GCC12_BOGUS_RESTRICT_BEGIN
  if (code >= VK_F1 && code <= VK_F24) return u"F" + int_to_text(code - VK_F1 + 1);
  KX_GCC12_BOGUS_RESTRICT_END
  for (const auto& k : kKeyNames)
    if (k.code == code) return k.printed;
  // Unknown codes give empty text, and so do left and right modifier codes, since the table holds
  // only the neutral ones.
  return {};
}

// Writes modifiers in the fixed order Ctrl, Shift, Alt, as in "disabled:Ctrl+Shift+T". A key
// without a name makes the whole result empty rather than leaving a text of bare modifiers.
std::u16string shortcut_to_text(const TkxShortcut& shortcut) {
  const std::u16string name = virtual_key_to_text(shortcut.key_code);
  if (name.empty()) return {};
  std::u16string r;
  if (shortcut.disabled) r += u"disabled:";
  if (shortcut.ctrl_down) r += u"Ctrl+";
  if (shortcut.shift_down) r += u"Shift+";
  if (shortcut.alt_down) r += u"Alt+";
  return r + name;
}

bool key_name_to_virtual_key(std::u16string_view name, std::uint16_t& code) {
  code = 0;
  const std::u16string t = ascii_upper(trim(name));
  // A single letter or digit is its own key code once upper-cased, so "t" gives the code of T.
  // This also takes a lone "F" before the function-key branch.
  if (t.size() == 1 && ((t[0] >= u'A' && t[0] <= u'Z') || is_ascii_digit(t[0]))) {
    code = t[0];
    return true;
  }
  if (t.size() >= 2 && t[0] == u'F') {
    std::int32_t n = 0;
    if (try_parse_int(std::u16string_view(t).substr(1), n) && n >= 1 && n <= 24) {
      // VK_DIVIDE is the code just before VK_F1, so adding n lands on the right key: F1 is 0x6F +
      // 1 = 0x70.
      code = static_cast<std::uint16_t>(VK_DIVIDE + n);
      return true;
    }
  }
  for (const auto& k : kKeyNames) {
    if (t == k.accepted || (k.also_accepted && t == k.also_accepted)) {
      code = k.code;
      return true;
    }
  }
  return false;
}

// Reads the form shortcut_to_text writes, ignoring ASCII letter case and blanks around the parts.
// Modifiers may come in any order but not twice, and the key must be last. A syntax error leaves a
// default-constructed shortcut; if only the final validity check fails, as for "A", the parsed
// value stays in the output and the result is false.
bool shortcut_from_text(std::u16string_view text, TkxShortcut& shortcut) {
  shortcut = TkxShortcut{};
  std::u16string rest = trim(text);
  bool disabled = false;
  // The prefix "disabled:" is nine characters long, which is also what gets cut off below.
  if (rest.size() >= 9 && same_text_ascii_ci(std::u16string_view(rest).substr(0, 9), u"disabled:")) {
    disabled = true;
    rest = trim(std::u16string_view(rest).substr(9));
  }
  if (rest.empty()) return false;
  const std::vector<std::u16string> parts = split_text(rest, u'+');
  bool shift = false, ctrl = false, alt = false;
  std::uint16_t key = 0;
  bool have_key = false;
  for (const auto& raw : parts) {
    const std::u16string part = trim(raw);
    // An empty part, as between the two signs of "Ctrl++T", makes the text invalid.
    if (part.empty()) return false;
    if (same_text_ascii_ci(part, u"Ctrl") || same_text_ascii_ci(part, u"Control")) {
      if (ctrl || have_key) return false;
      ctrl = true;
    } else if (same_text_ascii_ci(part, u"Shift")) {
      // Shift on its own is the key itself; with other parts it is a modifier. So "Shift" parses,
      // while "Ctrl+Shift" ends without a key and fails.
      if (parts.size() == 1) {
        key = VK_SHIFT;
        have_key = true;
      } else {
        if (shift || have_key) return false;
        shift = true;
      }
    } else if (same_text_ascii_ci(part, u"Alt")) {
      if (alt || have_key) return false;
      alt = true;
    } else {
      std::uint16_t code = 0;
      if (have_key || !key_name_to_virtual_key(part, code)) return false;
      key = code;
      have_key = true;
    }
  }
  // Reached with modifiers only, for example "Ctrl+Alt".
  if (!have_key) return false;
  shortcut = make_shortcut(key, shift, ctrl, alt);
  // Set afterwards because make_shortcut always returns an enabled shortcut.
  shortcut.disabled = disabled;
  return is_valid_shortcut(shortcut);
}

}  // namespace kx
