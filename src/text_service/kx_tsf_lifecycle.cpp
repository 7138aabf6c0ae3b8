/*
 * Answers questions about shortcuts and keys from the arguments alone and keeps no state between
 * calls, so callers must supply the pending chord and its age. Configured shortcuts are matched
 * against key events or turned into preserved keys, while raw key codes are sorted into classes by
 * range. Where left and right modifiers must count as one, the code is folded first.
 */
#include "text_service/kx_tsf_lifecycle.h"

#include "common/kx_shortcut.h"

namespace kx {

// The enum value is used as the index, so the order of TkxShortcutAction must stay that of the
// configuration.
const TkxShortcut& shortcut_of_action(const TkxShortcutConfig& config, TkxShortcutAction action) {
  return config.action(static_cast<int>(action));
}

std::optional<TkxShortcutAction> find_shortcut_action(const TkxShortcutConfig& config, std::uint16_t key,
                                                      const TkxKeyState& state) {
  // When two actions share a shortcut, the one with the lower index wins.
  for (int i = 0; i < TkxShortcutConfig::kActionCount; ++i)
    if (shortcut_matches_key(config.action(i), key, state)) return static_cast<TkxShortcutAction>(i);
  return std::nullopt;
}

bool is_modifier_only_shortcut(const TkxShortcut& shortcut) {
  if (shortcut.disabled) return false;
  // Folding turns a sided code such as 160 into 16, so one range from 16 to 18 covers Shift, Ctrl
  // and Alt.
  const std::uint16_t key = fold_modifier_virtual_key(shortcut.key_code);
  return key >= kx_vk_shift && key <= kx_vk_menu;
}

bool is_windows_logo_key(std::uint16_t key) { return key == kx_vk_lwin || key == kx_vk_rwin; }

std::optional<TkxPreservedKey> shortcut_to_preserved_key(const TkxShortcut& shortcut) {
  if (shortcut.disabled || !is_valid_shortcut(shortcut) || is_modifier_only_shortcut(shortcut)) return std::nullopt;
  TkxPreservedKey key;
  key.key_code = fold_modifier_virtual_key(shortcut.key_code);
  if (shortcut.alt_down) key.modifiers |= kx_preserved_mod_alt;
  if (shortcut.ctrl_down) key.modifiers |= kx_preserved_mod_control;
  if (shortcut.shift_down) key.modifiers |= kx_preserved_mod_shift;
  return key;
}

TkxTsfPreservedKeyOwner preserved_key_owner(TkxPreserveResult result, bool is_system_hot_key) {
  switch (result) {
    case pr_ok: return tpko_text_service;
    // A duplicate proves that someone else holds the key. Other failures count as external only
    // when the key is a system hot key, otherwise nobody owns it.
    case pr_duplicate: return tpko_external;
    default: return is_system_hot_key ? tpko_external : tpko_none;
  }
}

bool shortcut_is_plain_shift(const TkxShortcut& shortcut) {
  return !shortcut.disabled && is_valid_shortcut(shortcut) &&
         fold_modifier_virtual_key(shortcut.key_code) == kx_vk_shift && !shortcut.shift_down && !shortcut.ctrl_down &&
         !shortcut.alt_down;
}

bool shortcut_is_ctrl_space(const TkxShortcut& shortcut) {
  return !shortcut.disabled && is_valid_shortcut(shortcut) && shortcut.key_code == kx_vk_space && shortcut.ctrl_down &&
         !shortcut.shift_down && !shortcut.alt_down;
}

bool is_unconfigured_ctrl_space(const TkxShortcut& input_mode_shortcut, std::uint16_t key, const TkxKeyState& state) {
  if (shortcut_is_ctrl_space(input_mode_shortcut) || state.shift_down || state.alt_down) return false;
  const std::uint16_t folded = fold_modifier_virtual_key(key);
  // Ctrl alone already counts, whatever ctrl_down says, but Space counts only with Ctrl held.
  return folded == kx_vk_control || (folded == kx_vk_space && state.ctrl_down);
}

bool is_unconfigured_shift_transition(const TkxShortcut& input_mode_shortcut, std::uint16_t key,
                                      const TkxKeyState& state) {
  return fold_modifier_virtual_key(key) == kx_vk_shift && !state.ctrl_down && !state.alt_down &&
         !shortcut_matches_key(input_mode_shortcut, key, state);
}

bool is_navigation_or_punctuation_key(std::uint16_t key, const TkxKeyState& state) {
  if (state.shift_down || state.ctrl_down || state.alt_down) return false;
  // 37 to 40 are the arrows. The upper codes are listed narrowly: 190 is in, 191 and 220 are not.
  return key == kx_vk_prior || key == kx_vk_next || (key >= 37 && key <= 40) || (key >= 186 && key <= 190) ||
         key == 219 || key == 221;
}

bool is_local_composition_key(std::uint16_t key, const TkxKeyState& state) {
  if (state.shift_down || state.ctrl_down || state.alt_down) return false;
  return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == kx_vk_back || key == kx_vk_return ||
         key == kx_vk_space || key == kx_vk_oem_7 || is_navigation_or_punctuation_key(key, state);
}

bool is_composition_edit_key(std::uint16_t key, const TkxKeyState& state) {
  if (state.alt_down) return false;
  return key == kx_vk_back || key == kx_vk_tab || (key >= kx_vk_prior && key <= 40) || key == kx_vk_insert ||
         key == kx_vk_delete;
}

bool is_modifier_only_key(std::uint16_t key) {
  return (key >= 16 && key <= 18) || key == 91 || key == 92 || (key >= 160 && key <= 165) || key == 232 || key == 255;
}

bool chord_decision(TkxTsfShortcutEventSource source, bool pending, TkxTsfShortcutEventSource previous_source,
                    bool same, std::uint64_t age_ms, bool repeat) {
  // Comes before the pending test, so a repeated trace is dropped even when no chord was seen
  // before.
  if (repeat && source == tses_key_trace) return false;
  if (!pending || !same) return true;
  // One press can arrive on two channels: at 30 ms or 100 ms the second arrival is swallowed, at
  // 101 ms it fires.
  if (source != previous_source) return age_ms > 100;
  if (source == tses_key_trace || source == tses_preserved_key) return true;
  // Only the key sink gets here. Auto-repeat 30 ms apart stays quiet; the chord fires again from
  // 501 ms on.
  return age_ms > 500;
}

}  // namespace kx
