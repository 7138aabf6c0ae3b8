#pragma once
// Quick input typed in Chinese mode instead of pinyin: symbol lists opened by
// a category code after "u", Chinese renderings of a number after "v" or "i",
// the current date, time and weekday, and web and mail addresses. Every
// candidate is a cs_quick_input row with all other fields zero except the
// comments named here. The unit keeps no state; the engine holds one
// TkxQuickInputState.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_types.h"
#include "platform/kx_clock.h"

namespace kx {

enum TkxQuickInputKind : std::uint8_t {
  qik_none,           // not quick input
  qik_symbols,        // "u" or "uu", alone or before a category code
  qik_number,         // "v" or "i" before digits, "-" or "."
  qik_date_alias,     // "rq", "sj" or "xq" without the "u"
  qik_symbol_prefix,  // "u" before the first letter of a category code
  qik_literal,        // set by the engine only
  qik_address         // a web or mail address
};

struct TkxQuickInputState {
  bool explicit_entry = false;  // started by Shift+I, U or V
  bool explicit_mode = false;   // explicit entry of kind 1, 2 or 4
  TkxQuickInputKind kind = qik_none;
  TkxCandidateList generated;  // the candidates last generated
  bool pending_commit = false;
  std::u16string address_before;  // address committed before a mail domain is typed
  bool address_after_at = false;
  bool address_after_word = false;
};

// Letters that start a category code.
inline constexpr std::u16string_view quick_input_code_letters = u"bdfjrsx";
// Comment of a bare "v" or "i".
inline constexpr std::u16string_view quick_input_number_hint = u"输入数字；a/b/c/d 选词";
inline constexpr std::u16string_view quick_input_number_hint_traditional = u"輸入數字；a/b/c/d 選詞";
// Longest text (outside addresses) that yields candidates.
inline constexpr int kx_quick_input_max_length = 40;

// double_pinyin: a double-pinyin layout is configured; explicit_entry: the
// state's explicit_entry.
TkxQuickInputKind classify_quick_input(std::u16string_view text, bool double_pinyin, bool explicit_entry);

// The candidates of text; dates and times come from now.
TkxCandidateList quick_input_candidates(std::u16string_view text, bool traditional, const TkxLocalTime& now);

// The text to commit for the chosen candidate: a date, time or weekday shown
// earlier is regenerated for now, so the committed value is the current one.
std::u16string refresh_quick_input_commit_text(std::u16string_view text, const TkxCandidate& chosen,
                                               const TkxCandidateList& shown, bool traditional,
                                               const TkxLocalTime& now);

// Inserts quick at position min(size of list, 2), and as many -1 entries at
// the same position of the parallel source_index; nothing when quick is empty
// or list already holds a quick-input candidate.
void insert_quick_input_candidates(TkxCandidateList& list, std::vector<std::int32_t>& source_index,
                                   const TkxCandidateList& quick);

// Digit, minus or period keys (main row and numeric pad) without Shift, Ctrl
// or Alt.
bool quick_input_number_key(std::uint16_t virtual_key, const TkxKeyState& key_state, char16_t& ch);

// Chinese reading of a string of at most 16 decimal digits; financial digits
// and units when financial.
std::u16string chinese_number_text(std::u16string_view digits, bool financial, bool traditional);

void reset_quick_input_state(TkxQuickInputState& state);
// Kinds 1, 2, 4, 5 and 6.
bool quick_input_state_active(const TkxQuickInputState& state);
// ASCII lower-cased, then up to two leading "u" removed.
std::u16string strip_quick_input_prefix(std::u16string_view text);

}  // namespace kx
