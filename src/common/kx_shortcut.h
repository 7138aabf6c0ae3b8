#pragma once
// Keyboard vocabulary of the settings: the key pairs that page the candidate
// list or pick candidates and characters, the one-key completion key, and the
// five shortcut actions with their text forms, defaults and conflict rules.
// A key event is a virtual key code with a TkxKeyState; only Shift, Ctrl and
// Alt are looked at, never Caps Lock.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_types.h"

namespace kx {

// Key pair indices: 0 "none", 1 "minus-plus", 2 "brackets", 3 "comma-period",
// 4 "semicolon-quote".
inline constexpr int kx_key_pair_count = 5;
std::u16string key_pair_name(int pair_index);  // empty outside 0..4

// Out-of-range ordinals fall back to the first value (the "none" value for
// the candidate and character keys).
TkxCandidatePageKeyScheme normalize_page_key_scheme(TkxCandidatePageKeyScheme scheme);
TkxOneKeyCompletionKey normalize_one_key_completion_key(TkxOneKeyCompletionKey key);
TkxSecondThirdCandidateKeys normalize_second_third_candidate_keys(TkxSecondThirdCandidateKeys keys);
TkxSelectCharacterKeys normalize_select_character_keys(TkxSelectCharacterKeys keys);

std::u16string page_key_scheme_to_text(TkxCandidatePageKeyScheme scheme);
TkxCandidatePageKeyScheme page_key_scheme_from_text(std::u16string_view text);
std::u16string one_key_completion_key_to_text(TkxOneKeyCompletionKey key);
TkxOneKeyCompletionKey one_key_completion_key_from_text(std::u16string_view text);
std::u16string second_third_candidate_keys_to_text(TkxSecondThirdCandidateKeys keys);
TkxSecondThirdCandidateKeys second_third_candidate_keys_from_text(std::u16string_view text);
std::u16string select_character_keys_to_text(TkxSelectCharacterKeys keys);
TkxSelectCharacterKeys select_character_keys_from_text(std::u16string_view text);
int key_pair_from_text(std::u16string_view text);

int page_key_scheme_key_pair(TkxCandidatePageKeyScheme scheme);
int second_third_candidate_keys_key_pair(TkxSecondThirdCandidateKeys keys);
int select_character_keys_key_pair(TkxSelectCharacterKeys keys);

// 9 (Tab) or 192 (grave accent).
std::uint16_t one_key_completion_virtual_key(TkxOneKeyCompletionKey key);

// Conflict rules, applied in this order at every load and save.
bool page_keys_conflict_with_completion_key(TkxCandidatePageKeyScheme scheme, TkxOneKeyCompletionKey key);
TkxCandidatePageKeyScheme effective_page_key_scheme(TkxCandidatePageKeyScheme scheme, TkxOneKeyCompletionKey key);
// scheme: the effective page-key scheme.
TkxSecondThirdCandidateKeys effective_second_third_candidate_keys(TkxSecondThirdCandidateKeys keys,
                                                                  TkxCandidatePageKeyScheme scheme);
TkxSelectCharacterKeys effective_select_character_keys(TkxSelectCharacterKeys keys, TkxCandidatePageKeyScheme scheme,
                                                       TkxSecondThirdCandidateKeys second_third_keys);

// 0 for the pair's first key, 1 for its second, -1 otherwise (or with a
// modifier down).
int match_key_pair(int pair_index, std::uint16_t key, const TkxKeyState& state);
bool is_page_key(TkxCandidatePageKeyScheme scheme, std::uint16_t key, const TkxKeyState& state, bool forward);
bool is_previous_page_key(TkxCandidatePageKeyScheme scheme, std::uint16_t key, const TkxKeyState& state);
bool is_next_page_key(TkxCandidatePageKeyScheme scheme, std::uint16_t key, const TkxKeyState& state);
// index: 1 for the second candidate of the page, 2 for the third, -1 without a match.
bool match_second_third_candidate_key(TkxSecondThirdCandidateKeys keys, TkxCandidatePageKeyScheme scheme,
                                      std::uint16_t key, const TkxKeyState& state, int& index);
// last: true for the key that picks the last character.
bool match_select_character_key(TkxSelectCharacterKeys keys, TkxCandidatePageKeyScheme scheme,
                                TkxSecondThirdCandidateKeys second_third_keys, std::uint16_t key,
                                const TkxKeyState& state, bool& last);
bool is_one_key_completion_key(TkxOneKeyCompletionKey completion_key, std::uint16_t key, const TkxKeyState& state);
bool is_shift_one_key_completion_key(TkxOneKeyCompletionKey completion_key, std::uint16_t key,
                                     const TkxKeyState& state);

// The first or last character of the trimmed text (a surrogate pair whole).
std::u16string edge_text_element(std::u16string_view text, bool last);

// Shortcuts.
std::uint16_t fold_modifier_virtual_key(std::uint16_t code);
TkxShortcut make_shortcut(std::uint16_t key, bool shift, bool ctrl, bool alt);
TkxShortcut default_shortcut(int index);  // the empty shortcut outside 0..4
TkxShortcutConfig default_shortcut_config();
TkxShortcut get_shortcut_by_index(const TkxShortcutConfig& config, int index);
void set_shortcut_by_index(TkxShortcutConfig& config, int index, const TkxShortcut& shortcut);
bool shortcuts_equal(const TkxShortcut& a, const TkxShortcut& b);
bool shortcut_config_has_conflict(const TkxShortcutConfig& config);
// 0 valid, 1 no key, 2 a modifier key combined with modifiers, 3 a plain key
// that would swallow ordinary typing.
int shortcut_validity_code(const TkxShortcut& shortcut);
bool is_valid_shortcut(const TkxShortcut& shortcut);
void normalize_shortcut_config(TkxShortcutConfig& config);
bool shortcut_matches_key(const TkxShortcut& shortcut, std::uint16_t key, const TkxKeyState& state);

std::u16string virtual_key_to_text(std::uint16_t code);
std::u16string shortcut_to_text(const TkxShortcut& shortcut);
bool key_name_to_virtual_key(std::u16string_view name, std::uint16_t& code);
bool shortcut_from_text(std::u16string_view text, TkxShortcut& shortcut);

}  // namespace kx
