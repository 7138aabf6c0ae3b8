#pragma once
// Pure rules of shortcut detection shared by the key handlers, the
// preserved key, the key trace and the compartment handler.
#include <cstdint>
#include <optional>

#include "common/kx_types.h"
#include "text_service/kx_text_framework.h"

namespace kx {

// The channel a shortcut arrived on.
enum TkxTsfShortcutEventSource : std::uint8_t { tses_key_sink, tses_preserved_key, tses_key_trace };
// Who owns the preserved input-mode key.
enum TkxTsfPreservedKeyOwner : std::uint8_t { tpko_none, tpko_text_service, tpko_external };
// The five actions, in the configuration's order.
enum TkxShortcutAction : std::uint8_t {
  sa_input_mode_toggle,
  sa_punctuation_toggle,
  sa_dictionary_variant_toggle,
  sa_full_width_toggle,
  sa_open_settings
};

inline constexpr std::uint16_t kx_vk_back = 8;
inline constexpr std::uint16_t kx_vk_tab = 9;
inline constexpr std::uint16_t kx_vk_return = 13;
inline constexpr std::uint16_t kx_vk_shift = 16;
inline constexpr std::uint16_t kx_vk_control = 17;
inline constexpr std::uint16_t kx_vk_menu = 18;
inline constexpr std::uint16_t kx_vk_escape = 27;
inline constexpr std::uint16_t kx_vk_space = 32;
inline constexpr std::uint16_t kx_vk_prior = 33;
inline constexpr std::uint16_t kx_vk_next = 34;
inline constexpr std::uint16_t kx_vk_insert = 45;
inline constexpr std::uint16_t kx_vk_delete = 46;
inline constexpr std::uint16_t kx_vk_lwin = 91;
inline constexpr std::uint16_t kx_vk_rwin = 92;
inline constexpr std::uint16_t kx_vk_decimal = 110;
inline constexpr std::uint16_t kx_vk_oem_period = 190;
inline constexpr std::uint16_t kx_vk_oem_7 = 222;

// The first action 0..4 whose shortcut matches the key event.
std::optional<TkxShortcutAction> find_shortcut_action(const TkxShortcutConfig& config, std::uint16_t key,
                                                      const TkxKeyState& state);
const TkxShortcut& shortcut_of_action(const TkxShortcutConfig& config, TkxShortcutAction action);
bool is_modifier_only_shortcut(const TkxShortcut& shortcut);
bool is_windows_logo_key(std::uint16_t key);
std::optional<TkxPreservedKey> shortcut_to_preserved_key(const TkxShortcut& shortcut);
TkxTsfPreservedKeyOwner preserved_key_owner(TkxPreserveResult result, bool is_system_hot_key);
bool shortcut_is_plain_shift(const TkxShortcut& shortcut);
bool shortcut_is_ctrl_space(const TkxShortcut& shortcut);
bool is_unconfigured_ctrl_space(const TkxShortcut& input_mode_shortcut, std::uint16_t key, const TkxKeyState& state);
bool is_unconfigured_shift_transition(const TkxShortcut& input_mode_shortcut, std::uint16_t key,
                                      const TkxKeyState& state);
// Shift, Ctrl and Alt up and a paging, arrow or punctuation key.
bool is_navigation_or_punctuation_key(std::uint16_t key, const TkxKeyState& state);
// Keys the service takes itself while composing (letters, digits, editing
// keys, navigation and punctuation), with Shift, Ctrl and Alt up.
bool is_local_composition_key(std::uint16_t key, const TkxKeyState& state);
// The keys that edit the application's text or move its caret (Backspace,
// Tab, Page Up and Down, End, Home, the arrows, Insert, Delete), with Shift
// or Ctrl or neither but without Alt: while a composition is open they stay
// with it, whether the host gives them a meaning or not.
bool is_composition_edit_key(std::uint16_t key, const TkxKeyState& state);
// Shift, Ctrl, Alt, the Windows keys and their left and right forms.
bool is_modifier_only_key(std::uint16_t key);

// Whether a chord that arrived on source fires, given the chord last seen.
// age_ms is the time since that chord (the largest value when never).
bool chord_decision(TkxTsfShortcutEventSource source, bool pending, TkxTsfShortcutEventSource previous_source,
                    bool same, std::uint64_t age_ms, bool repeat);

// The marker windows: external input-mode transition 1500 ms, system
// input-mode prefix 1000 ms, rejected Shift transition 750 ms.
inline constexpr std::uint64_t kx_external_transition_window_ms = 1500;
inline constexpr std::uint64_t kx_system_prefix_window_ms = 1000;
inline constexpr std::uint64_t kx_rejected_shift_window_ms = 750;

}  // namespace kx
