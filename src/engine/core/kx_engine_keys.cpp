// Key handling: the engine's only entry for a keystroke. A key edits the
// composition, moves the page or the selection, confirms a partial choice or
// sets the pending commit that the host collects with commit_text right
// after the key. Every change of the composition ends in refresh_candidates.
#include "common/kx_shortcut.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_deferred_page.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_key_rules.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_one_key_completion.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_quick_input.h"
#include "engine/core/kx_engine_raw_input.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/core/kx_engine_wubi.h"
#include "input/kx_address_input.h"
#include "input/kx_english_input.h"
#include "input/kx_shuangpin_decoder.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// Both limits are compared with the size of the display text, in UTF-16 units. A key that would go
// past them is taken without effect and does not reach the application.
constexpr std::size_t kQuickInputMaxLength = 40;
constexpr std::size_t kAddressMaxLength = 128;

// Wider than a test for a composition: confirmed text or a list of candidates alone also counts.
// Escape and the page keys rely on this to act when nothing is being typed.
bool busy(const TkxEngineState& e) {
  return !e.composition.m_composition_text.empty() || !e.confirmed.m_confirmed_text.empty() ||
         !e.candidates.m_candidates.empty();
}

bool is_numpad_operator(std::uint16_t key) { return key == VK_MULTIPLY || key == VK_ADD || key == VK_SUBTRACT; }

// The four codes are consecutive, in the order left, up, right, down, so a range test covers them.
bool is_arrow_key(std::uint16_t key) { return key >= VK_LEFT && key <= VK_DOWN; }

// For numbers and addresses, whose text is kept exactly as typed. The display text is the source
// and the composition text becomes its copy, so nothing is lowercased or decoded as double pinyin.
void append_to_composition(TkxEngineState& e, char16_t ch) {
  e.composition.m_composition_display_text += ch;
  e.composition.m_composition_text = e.composition.m_composition_display_text;
  refresh_candidates(e);
}

std::int32_t arrow_page_size(const TkxEngineState& e) {
  const std::int32_t p = effective_page_size(e);
  return p > 0 ? p : 9;
}

// Steps back by one entry: first within the page, then to the last entry of the page before. From
// page 1, entry 0, with 9 entries a page, it lands on page 0, entry 8. On the very first entry it
// selects the typed text instead, if there is one, and otherwise stays.
void move_selection_back(TkxEngineState& e) {
  const std::int32_t p = arrow_page_size(e);
  clamp_page_selection(e);
  if (e.paging.m_page_index == 0 && e.paging.m_selected_index == 0 && !e.raw_input.m_raw_input_candidate.empty()) {
    // Before the first entry sits the typed text itself.
    set_raw_input_selected(e, true);
    e.paging.m_candidate_navigation_started = true;
    return;
  }
  if (e.paging.m_selected_index > 0) {
    --e.paging.m_selected_index;
    e.paging.m_candidate_navigation_started = true;
  } else if (e.paging.m_page_index > 0) {
    --e.paging.m_page_index;
    // Counted after the page index has changed, so n belongs to the page being entered.
    const std::int32_t n = paging_candidate_count(e, p);
    e.paging.m_selected_index = n > 0 ? n - 1 : 0;
    e.paging.m_candidate_navigation_started = true;
  }
  clamp_page_selection(e);
}

// The counterpart of move_selection_back. From the typed text it goes to entry 0 and no further,
// and stays where it is if the page has no entries. From the last entry of a page it goes to entry
// 0 of the next one; on the last page it stays, and then the navigation flag is not set either.
void move_selection_forward(TkxEngineState& e) {
  const std::int32_t p = arrow_page_size(e);
  clamp_page_selection(e);
  const std::int32_t n = paging_candidate_count(e, p);
  if (e.raw_input.m_raw_input_selected) {
    if (n == 0) return;
    set_raw_input_selected(e, false);
    e.paging.m_selected_index = 0;
    e.paging.m_candidate_navigation_started = true;
    return;
  }
  if (n > 0 && e.paging.m_selected_index < n - 1) {
    ++e.paging.m_selected_index;
    e.paging.m_candidate_navigation_started = true;
  } else if (e.paging.m_page_index < current_page_count(e, p) - 1) {
    ++e.paging.m_page_index;
    e.paging.m_selected_index = 0;
    e.paging.m_candidate_navigation_started = true;
    clamp_page_selection(e);
  }
}

void handle_arrow_key(TkxEngineState& e, std::uint16_t key) {
  const bool back = key == VK_LEFT || key == VK_UP;
  // With this setting Up and Down turn whole pages of the expanded list, while Left and Right
  // still move by one entry.
  if (e.settings.m_config.candidate_expand_on_paging && (key == VK_UP || key == VK_DOWN)) {
    set_candidate_paging_expanded(e, true);
    if (key == VK_UP)
      prev_page(e);
    else
      next_page(e);
    return;
  }
  if (back)
    move_selection_back(e);
  else
    move_selection_forward(e);
}

// The candidate on the page at the selection, committed or confirmed.
bool choose_selected(TkxEngineState& e) {
  TkxCandidate candidate;
  std::int32_t index = -1;
  // When nothing can be fetched the answer is false, and handle_space and handle_digit return it
  // as their own.
  if (!fetch_selected_candidate(e, candidate, true, index)) return false;
  return commit_selected_candidate(e, candidate, index);
}

bool handle_number_quick_input(TkxEngineState& e, std::uint16_t key, const TkxKeyState& state, char16_t ch) {
  clear_pending_commit(e);
  // A minus is typed only when exactly one character is shown, so it can only become the second
  // character. Anywhere else it pages back if the scheme uses it so, and is taken in either case.
  if (ch == u'-' && e.composition.m_composition_display_text.size() != 1) {
    // Only a leading minus is typed; later it may page back.
    if (is_previous_page_key(e.settings.m_config.candidate_page_key_scheme, key, state)) prev_page(e);
    return true;
  }
  if (e.composition.m_composition_display_text.size() < kQuickInputMaxLength) append_to_composition(e, ch);
  return true;
}

// Maps A, B and so on to entries of the current page: with a page size of 4, B on page 1 gives 1 *
// 4 + 1 = 5. The product is computed in 64 bits so that it cannot overflow before the comparison
// with the list size. A letter past the page or the list is taken without effect and is not typed.
bool handle_number_selection_letter(TkxEngineState& e, std::uint16_t key) {
  clamp_page_selection(e);
  const std::int32_t p = effective_page_size(e);
  const std::int32_t offset = key - VK_A;
  const std::int64_t i = static_cast<std::int64_t>(e.paging.m_page_index) * p + offset;
  if (offset < p && i < static_cast<std::int64_t>(e.candidates.m_candidates.size())) {
    clear_pending_commit(e);
    // Copied out of the list because the commit gets the whole engine to change, and a reference
    // into the list would not survive a rebuild of it.
    const TkxCandidate candidate = e.candidates.m_candidates[static_cast<std::size_t>(i)];
    return commit_selected_candidate(e, candidate, static_cast<std::int32_t>(i));
  }
  return true;
}

// Deletes from the display text and then derives the composition text anew, since the shorter text
// may no longer be an address. An address is copied as it stands, other text is lowercased, and
// with double pinyin active outside explicit quick input the keys are decoded again.
void address_backspace(TkxEngineState& e) {
  clear_pending_commit(e);
  if (!e.composition.m_composition_display_text.empty()) e.composition.m_composition_display_text.pop_back();
  if (looks_like_address(e.composition.m_composition_display_text))
    e.composition.m_composition_text = e.composition.m_composition_display_text;
  else if (!shuangpin_active(e) || e.m_quick_input.explicit_mode)
    e.composition.m_composition_text = ascii_lower(e.composition.m_composition_display_text);
  else
    decode_shuangpin_composition(e);
  refresh_candidates(e);
}

bool handle_letter(TkxEngineState& e, const TkxKeyState& state, char16_t letter, char16_t display_letter) {
  clear_pending_commit(e);
  // Shift with i, u or v as the very first letter opens an explicit quick input. This has to be
  // worked out before the letter is added, because it depends on the display text still being
  // empty. Caps Lock rules it out, as does confirmed text.
  const bool prefix = e.composition.m_composition_display_text.empty() && e.confirmed.m_confirmed_text.empty() &&
                      state.shift_down && !state.caps_lock && (letter == u'i' || letter == u'u' || letter == u'v');
  if (prefix) e.m_quick_input.explicit_entry = true;
  const TkxQuickInputKind kind = e.m_quick_input.kind;
  // Ordinary compositions and date aliases are not limited in length here; for the other kinds a
  // letter past the limit is swallowed.
  if (kind != qik_none && kind != qik_date_alias &&
      e.composition.m_composition_display_text.size() >= kQuickInputMaxLength)
    return true;
  // Asked before the letter is added to either text. If it answers true it has dealt with the
  // letter, and nothing below may add it a second time.
  if (commit_wubi_groups(e, letter, display_letter, prefix)) return true;
  // In double pinyin the display text holds the keys pressed and the composition text is decoded
  // from it, so only the display text may be edited. Otherwise both texts grow side by side, the
  // display text with the letter's shown form.
  if (shuangpin_active(e) && !e.m_quick_input.explicit_mode) {
    e.composition.m_composition_display_text += display_letter;
    decode_shuangpin_composition(e);
  } else {
    e.composition.m_composition_text += letter;
    e.composition.m_composition_display_text += display_letter;
  }
  refresh_candidates(e);
  // Follows the refresh so that it works on the candidates of the code including this letter.
  auto_commit_unique_wubi_code(e);
  return true;
}

// A punctuation key inside or after a composition commits the selection (or
// the confirmed text) followed by the punctuation.
bool handle_punctuation(TkxEngineState& e, std::uint16_t key, char16_t ch) {
  // Converted once and reused, because converting a quote flips the open or closed state: a second
  // call would give the other half of the pair. Operators of the numeric keypad skip the
  // conversion and stay ASCII.
  const std::u16string p = is_numpad_operator(key) ? std::u16string(1, ch) : convert_punctuation(e, ch);
  // With no composition, confirmed text is committed with the mark. With no confirmed text either,
  // the key is taken only if the mark may need converting; otherwise false lets the application
  // type it.
  if (e.composition.m_composition_text.empty()) {
    if (!e.confirmed.m_confirmed_text.empty()) {
      set_plain_commit(e, p);
      return true;
    }
    if (chinese_punctuation_active(e) || e.settings.m_config.full_width_mode) {
      set_plain_commit(e, p);
      return true;
    }
    return false;
  }

  if (e.raw_input.m_raw_input_selected) {
    remember_raw_input_choice(e);
    const std::u16string r = raw_composition_text(e);
    // A dot after the typed text may continue an address. In that case the composition stays open
    // and nothing is committed here.
    if (!continue_address_after_dot(e, r, ch)) set_locked_commit(e, r + dot_address_text(e, r, ch, p));
    return true;
  }

  TkxCandidate c;
  std::int32_t index = -1;
  // With no candidate to commit the key is still taken, so the mark does not land in the
  // application while the composition is open.
  if (!fetch_selected_candidate(e, c, e.m_quick_input.kind != qik_none, index)) return true;
  // Wubi and quick input candidates are committed directly and leave here, so the segment path,
  // the fuzzy test and the learning arguments below concern the other sources only.
  if (c.source == cs_wubi) {
    set_direct_commit(e, c.text + p);
    return true;
  }
  if (c.source == cs_quick_input) {
    const std::u16string& display = e.composition.m_composition_display_text;
    // If only the prefix of a symbols input has been typed, that prefix is the text committed.
    // Otherwise the text is worked out again with the present local time, so a candidate that
    // shows the time is not committed with the moment its list was built.
    const std::u16string t =
        e.m_quick_input.kind == qik_symbols && strip_quick_input_prefix(display).empty()
            ? display
            : refresh_quick_input_commit_text(display, c, e.m_quick_input.generated,
                                              e.settings.m_config.traditional_script(), local_time_now());
    set_direct_commit(e, t + p);
    return true;
  }

  std::u16string path = get_candidate_segment_path(e, c, index);
  // Runs before the fuzzy test and the comment test, so that both judge the candidate as this step
  // leaves it. A comment that is not blank marks a candidate that covers only part of the
  // composition.
  extend_partial_before_punctuation(e, c, path);
  const bool fuzzy = is_candidate_fuzzy(e, c);
  if (!trim_view(c.comment).empty()) {
    // The partial is confirmed; the punctuation follows the confirmed text
    // and the rest of the composition stays open.
    if (learn_candidate_choice(e, c.text, partial_remaining_text(e, c.text, c.comment), path, false,
                               shuangpin_raw_tail_after(e, c.text), false, fuzzy)) {
      TkxPendingCommitArgs args;
      args.text = p;
      // Read after learn_candidate_choice, which is given the engine first, so this is the
      // composition as the confirmed choice leaves it and not the one the key found.
      args.remaining = e.composition.m_composition_text;
      set_pending_commit(e, args);
    }
    return true;
  }
  if (continue_address_after_dot(e, c.text, ch)) return true;
  // Learning is allowed only if the choice is neither fuzzy nor suppressed; the two cases are
  // passed on separately because only suppression sets the lock. For 你好 followed by a comma the
  // committed text includes the mark, while fuzzy_text stays 你好, so the mark does not become part
  // of the word.
  const bool suppressed = learning_suppressed(e, c);
  TkxPendingCommitArgs args;
  args.text = c.text + dot_address_text(e, c.text, ch, p);
  args.allow_learning = !fuzzy && !suppressed;
  args.segment_path = path;
  args.fuzzy_choice = fuzzy;
  args.fuzzy_text = c.text;
  args.learning_locked = suppressed;
  set_pending_commit(e, args);
  return true;
}

// Undoes in the reverse order of typing choices: the last confirmed segment is opened again first,
// and only if that does not happen is a character deleted. With no composition left the answer is
// false, and the application does its own deletion.
bool handle_backspace(TkxEngineState& e) {
  if (!e.confirmed.m_confirmed_segments.empty() && unconfirm_last_segment(e)) return true;
  if (e.composition.m_composition_text.empty()) return false;
  clear_pending_commit(e);
  if (shuangpin_active(e) && !e.m_quick_input.explicit_mode) {
    if (!e.composition.m_composition_display_text.empty()) e.composition.m_composition_display_text.pop_back();
    decode_shuangpin_composition(e);
  } else {
    // Safe from an empty string because of the test above; the display text is tested on its own
    // since it is a separate string. In the double-pinyin branch one key is removed and the whole
    // text decoded again, as one key need not match one letter of the decoded text.
    e.composition.m_composition_text.pop_back();
    if (!e.composition.m_composition_display_text.empty()) e.composition.m_composition_display_text.pop_back();
  }
  refresh_candidates(e);
  return true;
}

// Enter commits what was typed and not the selected candidate. With only confirmed text left, an
// empty addition is committed so that the confirmed text goes out.
bool handle_enter(TkxEngineState& e) {
  if (!e.composition.m_composition_text.empty()) {
    const std::u16string typed = get_composition_text(e);
    const TkxEnglishWordFacts facts = classify_english_word(typed);
    // The one case not remembered is a complete English word that is not listed, when the typed
    // text was not selected explicitly.
    if (e.raw_input.m_raw_input_selected || !facts.complete || facts.listed) remember_raw_input_choice(e);
    set_plain_commit(e, raw_composition_text(e));
    return true;
  }
  if (!e.confirmed.m_confirmed_text.empty()) {
    set_plain_commit(e, u"");
    return true;
  }
  return false;
}

// Space takes the selected entry, or the typed text if that is selected. With nothing composed or
// confirmed it returns false, and the application types the space.
bool handle_space(TkxEngineState& e) {
  if (!e.composition.m_composition_text.empty()) {
    if (e.raw_input.m_raw_input_selected) {
      remember_raw_input_choice(e);
      set_locked_commit(e, raw_composition_text(e));
      return true;
    }
    return choose_selected(e);
  }
  if (!e.confirmed.m_confirmed_text.empty()) {
    set_plain_commit(e, u"");
    return true;
  }
  return false;
}

// Called for the keys 1 to 9 only. The key code of a digit equals its ASCII code, so 3 is 51 and
// gives index 51 - 49 = 2. The index must lie inside both the page size and the number of entries
// on this page, since the last page may be shorter.
bool handle_digit(TkxEngineState& e, std::uint16_t key) {
  if (!e.composition.m_composition_text.empty()) {
    const std::int32_t i = key - 49;
    const std::int32_t p = effective_page_size(e);
    if (i < p && i < paging_candidate_count(e, p)) {
      e.paging.m_selected_index = i;
      // Drops a selection of the typed text, so that the entry picked by the digit is the one
      // chosen.
      set_raw_input_selected(e, false);
      return choose_selected(e);
    }
    // A digit past the page commits what was typed, not the digit.
    set_plain_commit(e, raw_composition_text(e));
    return true;
  }
  if (!e.confirmed.m_confirmed_text.empty()) {
    // The key code serves directly as the character, so 5 after confirmed text is committed as the
    // character 5.
    set_plain_commit(e, std::u16string(1, static_cast<char16_t>(key)));
    return true;
  }
  return false;
}

// Adds a syllable separator, but never as the first character and never twice in a row. A repeated
// one is still taken, so it is not typed into the application.
bool handle_apostrophe(TkxEngineState& e) {
  if (e.composition.m_composition_text.empty()) return false;
  clear_pending_commit(e);
  if (shuangpin_active(e) && !e.m_quick_input.explicit_mode) {
    std::u16string& display = e.composition.m_composition_display_text;
    if (!display.empty() && display.back() != u'\'') {
      display += u'\'';
      decode_shuangpin_composition(e);
      refresh_candidates(e);
    }
  } else if (e.composition.m_composition_text.back() != u'\'') {
    e.composition.m_composition_text += u'\'';
    e.composition.m_composition_display_text += u'\'';
    refresh_candidates(e);
  }
  return true;
}

// Keys that no earlier step took, by key code.
bool handle_named_key(TkxEngineState& e, std::uint16_t key, const TkxKeyState& state) {
  switch (key) {
    case VK_BACK: return handle_backspace(e);
    case VK_RETURN: return handle_enter(e);
    case VK_ESCAPE:
      // Escape also drops a pending commit when nothing else is open; in an idle engine it is left
      // to the application.
      if (busy(e) || e.pending_commit.m_has_pending_commit) {
        reset(e, false);
        return true;
      }
      return false;
    case VK_SPACE: return handle_space(e);
    case VK_PRIOR:
    case VK_NEXT:
      if (!busy(e)) return false;
      // With confirmed text alone the page keys are taken, but there is no page to turn.
      if (!e.composition.m_composition_text.empty() || !e.candidates.m_candidates.empty()) {
        if (key == VK_PRIOR)
          prev_page(e);
        else
          next_page(e);
      }
      return true;
    case VK_OEM_7: return handle_apostrophe(e);
    default: break;
  }
  if (is_arrow_key(key)) {
    // Shift with an arrow extends a selection in the application, so it is not used for the
    // candidates.
    if (e.composition.m_composition_text.empty() || state.shift_down) return false;
    handle_arrow_key(e, key);
    return true;
  }
  if (key >= u'1' && key <= u'9') return handle_digit(e, key);
  return false;
}

}  // namespace

// Follows the US keyboard layout. The digit row gives a mark only with Shift, and the keypad
// operators ignore Shift. On false ch is left unchanged, so it must not be read. Ctrl and Alt are
// not looked at; process_key_by_rule and should_handle_key turn such keys away before they ask.
bool key_to_ascii_punctuation(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& ch) {
  const bool shift = key_state.shift_down;
  switch (key_code) {
    case 48:
      if (!shift) return false;
      ch = u')';
      return true;
    case 49:
      if (!shift) return false;
      ch = u'!';
      return true;
    case 50:
      if (!shift) return false;
      ch = u'@';
      return true;
    case 51:
      if (!shift) return false;
      ch = u'#';
      return true;
    case 52:
      if (!shift) return false;
      ch = u'$';
      return true;
    case 53:
      if (!shift) return false;
      ch = u'%';
      return true;
    case 54:
      if (!shift) return false;
      ch = u'^';
      return true;
    case 55:
      if (!shift) return false;
      ch = u'&';
      return true;
    case 56:
      if (!shift) return false;
      ch = u'*';
      return true;
    case 57:
      if (!shift) return false;
      ch = u'(';
      return true;
    case VK_MULTIPLY: ch = u'*'; return true;
    case VK_ADD: ch = u'+'; return true;
    case VK_SUBTRACT: ch = u'-'; return true;
    case VK_OEM_1: ch = shift ? u':' : u';'; return true;
    case VK_OEM_PLUS: ch = shift ? u'+' : u'='; return true;
    case VK_OEM_COMMA: ch = shift ? u'<' : u','; return true;
    case VK_OEM_MINUS: ch = shift ? u'_' : u'-'; return true;
    case VK_OEM_PERIOD: ch = shift ? u'>' : u'.'; return true;
    case VK_OEM_2: ch = shift ? u'?' : u'/'; return true;
    case VK_OEM_3: ch = shift ? u'~' : u'`'; return true;
    case VK_OEM_4: ch = shift ? u'{' : u'['; return true;
    case VK_OEM_5: ch = shift ? u'|' : u'\\'; return true;
    case VK_OEM_6: ch = shift ? u'}' : u']'; return true;
    case VK_OEM_7: ch = shift ? u'"' : u'\''; return true;
    default: return false;
  }
}

// The printable ASCII range lies at a fixed distance from its full-width forms: A is 0x41, and
// 0x41 + 0xFEE0 = 0xFF21. The space does not follow that pattern and has its own character;
// anything else is returned unchanged.
std::u16string to_full_width_char(char16_t ch) {
  if (ch == u' ') return u"\u3000";
  if (ch >= 0x21 && ch <= 0x7E) return std::u16string(1, static_cast<char16_t>(ch + 0xFEE0));
  return std::u16string(1, ch);
}

bool chinese_punctuation_active(const TkxEngineState& e) {
  return e.settings.m_config.input_mode != im_english && e.settings.m_config.punctuation_full_width;
}

// Not a pure mapping: each quote flips its pairing state, so call this once for each mark typed.
// Full-width mode has precedence over the list of symbols kept as ASCII. The result is a string
// because some marks become two characters, such as the ellipsis for ^ and the dash for _.
std::u16string convert_punctuation(TkxEngineState& e, char16_t ch) {
  const bool full_width = e.settings.m_config.full_width_mode;
  if (!chinese_punctuation_active(e)) return full_width ? to_full_width_char(ch) : std::u16string(1, ch);
  if (!full_width && e.settings.m_config.punctuation_ascii_symbols.find(ch) != std::u16string::npos)
    return std::u16string(1, ch);
  switch (ch) {
    case u',': return u"\uFF0C";
    case u'.': {
      // After a digit a full stop is a decimal point.
      const char16_t before = e.left_context.m_punctuation_preceding_char;
      // Accepts ASCII and full-width digits. The decimal point also needs the setting and an empty
      // composition with nothing confirmed: after a 3 in the document the key gives a plain dot,
      // but after an open composition it gives the Chinese full stop.
      const bool after_digit = (before >= u'0' && before <= u'9') || (before >= 0xFF10 && before <= 0xFF19);
      if (e.settings.m_config.decimal_period_after_digit && e.composition.m_composition_text.empty() &&
          e.confirmed.m_confirmed_text.empty() && after_digit)
        return u".";
      return u"\u3002";
    }
    case u'?': return u"\uFF1F";
    case u'!': return u"\uFF01";
    case u'@': return u"\uFF20";
    case u'#': return u"\uFF03";
    case u'$': return u"\uFFE5";
    case u'%': return u"\uFF05";
    case u'&': return u"\uFF06";
    case u'*': return u"\uFF0A";
    case u':': return u"\uFF1A";
    case u';': return u"\uFF1B";
    case u'\\': return u"\u3001";
    case u'(': return u"\uFF08";
    case u')': return u"\uFF09";
    case u'[': return u"\u3010";
    case u']': return u"\u3011";
    case u'{': return u"\u300E";
    case u'}': return u"\u300F";
    case u'<': return u"\u300A";
    case u'>': return u"\u300B";
    case u'\'': {
      // The first single quote gives the opening mark and the next one the closing mark. Double
      // quotes keep a state of their own, so the two kinds can be nested.
      const bool open = e.composition.m_single_quote_open;
      e.composition.m_single_quote_open = !open;
      return open ? u"\u2019" : u"\u2018";
    }
    case u'"': {
      const bool open = e.composition.m_double_quote_open;
      e.composition.m_double_quote_open = !open;
      return open ? u"\u201D" : u"\u201C";
    }
    case u'`': return u"\u00B7";
    case u'~': return u"\uFF5E";
    case u'^': return u"\u2026\u2026";
    case u'-': return u"\uFF0D";
    case u'_': return u"\u2014\u2014";
    case u'=': return u"\uFF1D";
    case u'+': return u"\uFF0B";
    // Stays ASCII even in full-width mode, where the default branch would widen it.
    case u'/': return u"/";
    default: return full_width ? to_full_width_char(ch) : std::u16string(1, ch);
  }
}

// Gives the text of a key that is typed without a composition. Letters, unshifted digits and the
// space are mapped in full-width mode only, and marks also while Chinese punctuation is active.
// False means that the application should type the key itself.
bool map_direct_input_key(TkxEngineState& e, std::uint16_t key_code, const TkxKeyState& key_state,
                          std::u16string& text) {
  const bool full_width = e.settings.m_config.full_width_mode;
  char16_t letter = 0, display_letter = 0;
  if (full_width && key_to_letter(key_code, key_state, letter, display_letter)) {
    text = to_full_width_char(display_letter);
    return true;
  }
  // Shifted digits are kept out so that they reach the mark mapping below: Shift with 1 has to
  // give an exclamation mark and not a wide 1.
  if (full_width && key_code >= VK_0 && key_code <= VK_9 && !key_state.shift_down) {
    text = to_full_width_char(static_cast<char16_t>(key_code));
    return true;
  }
  if (full_width && key_code == VK_SPACE) {
    text = u"\u3000";
    return true;
  }
  char16_t ch = 0;
  if ((chinese_punctuation_active(e) || full_width) && key_to_ascii_punctuation(key_code, key_state, ch)) {
    text = is_numpad_operator(key_code) ? std::u16string(1, ch) : convert_punctuation(e, ch);
    return true;
  }
  return false;
}

// The text committed when the typed text itself is chosen: as shown, or widened character by
// character in full-width mode.
std::u16string raw_composition_text(const TkxEngineState& e) {
  const std::u16string& typed = e.composition.shown_text();
  if (!e.settings.m_config.full_width_mode) return typed;
  std::u16string wide;
  for (char16_t ch : typed) wide += to_full_width_char(ch);
  return wide;
}

// Any mode other than Chinese switches to Chinese. The reset, the same one Escape uses, keeps an
// open composition from going on under the new mode.
void toggle_input_mode(TkxEngineState& e) {
  e.settings.m_config.input_mode = e.settings.m_config.input_mode == im_chinese ? im_english : im_chinese;
  reset(e, false);
}

namespace {

// One keystroke on its way through the key rules. A rule that does not take
// the key may leave a fact for the rules after it.
struct TkxKeyTurn {
  TkxEngineState& e;
  std::uint16_t key;
  const TkxKeyState& state;
  bool address_fallthrough = false;  // an address composition left the key to the rules after it
};

// What a rule says of a key: not its key, or the key decided (handled, or
// left to the application).
enum class TkxKeyVerdict : std::uint8_t { pass, handled, declined };

TkxKeyVerdict decided(bool handled) { return handled ? TkxKeyVerdict::handled : TkxKeyVerdict::declined; }

// The three shortcut rules must stand before modified_key in the table, which would decline a
// shortcut that uses Ctrl or Alt before it was compared.
TkxKeyVerdict input_mode_shortcut(TkxKeyTurn& t) {
  if (!shortcut_matches_key(t.e.settings.m_config.shortcuts.input_mode_toggle, t.key, t.state))
    return TkxKeyVerdict::pass;
  toggle_input_mode(t.e);
  return TkxKeyVerdict::handled;
}

// Unlike the switch of the input mode, this does not reset, so an open composition goes on. The
// rule for the punctuation shortcut works the same way.
TkxKeyVerdict full_width_shortcut(TkxKeyTurn& t) {
  TkxEngineConfig& config = t.e.settings.m_config;
  if (!shortcut_matches_key(config.shortcuts.full_width_toggle, t.key, t.state)) return TkxKeyVerdict::pass;
  config.full_width_mode = !config.full_width_mode;
  return TkxKeyVerdict::handled;
}

TkxKeyVerdict punctuation_shortcut(TkxKeyTurn& t) {
  TkxEngineConfig& config = t.e.settings.m_config;
  if (!shortcut_matches_key(config.shortcuts.punctuation_toggle, t.key, t.state)) return TkxKeyVerdict::pass;
  config.punctuation_full_width = !config.punctuation_full_width;
  return TkxKeyVerdict::handled;
}

// Ctrl and Alt combinations other than the shortcuts belong to the application.
TkxKeyVerdict modified_key(TkxKeyTurn& t) {
  return t.state.ctrl_down || t.state.alt_down ? TkxKeyVerdict::declined : TkxKeyVerdict::pass;
}

// In English mode every key that gets this far is decided here, either committed as mapped text or
// declined. The rules after it therefore need no test of the mode.
TkxKeyVerdict english_mode_key(TkxKeyTurn& t) {
  if (t.e.settings.m_config.input_mode != im_english) return TkxKeyVerdict::pass;
  std::u16string text;
  if (!map_direct_input_key(t.e, t.key, t.state, text)) return TkxKeyVerdict::declined;
  set_plain_commit(t.e, text);
  return TkxKeyVerdict::handled;
}

// Stands before the page choices and punctuation, so that a key belonging to a number is typed
// into it.
TkxKeyVerdict number_input_key(TkxKeyTurn& t) {
  char16_t ch = 0;
  if (t.e.m_quick_input.kind != qik_number || !quick_input_number_key(t.key, t.state, ch)) return TkxKeyVerdict::pass;
  return decided(handle_number_quick_input(t.e, t.key, t.state, ch));
}

// A to D choose among the readings of a number.
TkxKeyVerdict number_reading_letter(TkxKeyTurn& t) {
  // With a single reading there is nothing to choose, and the letter goes on to the later rules. A
  // held Shift or Caps Lock also makes it an ordinary letter.
  const TkxQuickInputState& quick = t.e.m_quick_input;
  if (quick.kind != qik_number || t.state.shift_down || t.state.caps_lock || t.key < VK_A || t.key > VK_A + 3 ||
      quick.generated.size() <= 1)
    return TkxKeyVerdict::pass;
  return decided(handle_number_selection_letter(t.e, t.key));
}

// Handles the keys that edit or finish an address: address characters are added, Enter commits the
// text as typed and Backspace shortens it. Any other key passes on with address_fallthrough set,
// which keeps address_opening_key from treating the text as a new address.
TkxKeyVerdict address_key(TkxKeyTurn& t) {
  TkxEngineState& e = t.e;
  if (e.m_quick_input.kind != qik_address) return TkxKeyVerdict::pass;
  char16_t ch = 0;
  if (address_key_char(t.key, t.state, ch)) {
    clear_pending_commit(e);
    if (e.composition.m_composition_display_text.size() < kAddressMaxLength) append_to_composition(e, ch);
    return TkxKeyVerdict::handled;
  }
  if (t.key == VK_RETURN) {
    set_direct_commit(e, e.composition.m_composition_display_text);
    return TkxKeyVerdict::handled;
  }
  if (t.key == VK_BACK) {
    address_backspace(e);
    return TkxKeyVerdict::handled;
  }
  t.address_fallthrough = true;
  return TkxKeyVerdict::pass;
}

// A scheme word or a mail domain turns the composition into an address.
TkxKeyVerdict address_opening_key(TkxKeyTurn& t) {
  TkxEngineState& e = t.e;
  char16_t ch = 0;
  if (t.address_fallthrough || e.composition.m_composition_display_text.empty() ||
      !e.confirmed.m_confirmed_text.empty() || !key_to_ascii_punctuation(t.key, t.state, ch))
    return TkxKeyVerdict::pass;
  const bool scheme_word = is_address_scheme_word(e.composition.m_composition_display_text, ch);
  if (!scheme_word && !is_email_domain_dot(e, ch)) return TkxKeyVerdict::pass;
  // Set before the character is appended, because append_to_composition ends in a refresh that
  // must already find it.
  if (!scheme_word) e.m_quick_input.address_after_at = true;
  clear_pending_commit(e);
  append_to_composition(e, ch);
  return TkxKeyVerdict::handled;
}

// Not a rule of its own: the rules after it see a selection inside the page.
TkxKeyVerdict clamp_selection_step(TkxKeyTurn& t) {
  if (!t.e.composition.m_composition_text.empty()) clamp_page_selection(t.e);
  return TkxKeyVerdict::pass;
}

// Takes every letter that comes this far, since handle_letter returns true on all its paths. A
// rule that gives a letter another meaning has to stand before it.
TkxKeyVerdict letter_key(TkxKeyTurn& t) {
  char16_t letter = 0, display_letter = 0;
  if (!key_to_letter(t.key, t.state, letter, display_letter)) return TkxKeyVerdict::pass;
  return decided(handle_letter(t.e, t.state, letter, display_letter));
}

// In a double-pinyin scheme that spells a final with it, the semicolon is a letter.
TkxKeyVerdict double_pinyin_semicolon(TkxKeyTurn& t) {
  TkxEngineState& e = t.e;
  if (t.key != VK_OEM_1 || t.state.shift_down || e.m_quick_input.explicit_mode ||
      !semicolon_is_shuangpin_key(e.settings.m_config.pinyin_input_scheme, e.composition.m_composition_display_text))
    return TkxKeyVerdict::pass;
  clear_pending_commit(e);
  // Only the display text gets the semicolon, as with the other double-pinyin keys; decoding then
  // rebuilds the composition text.
  e.composition.m_composition_display_text += u';';
  decode_shuangpin_composition(e);
  refresh_candidates(e);
  return TkxKeyVerdict::handled;
}

// A composition whose page the keys choose from (no quick input).
bool picking(const TkxEngineState& e) {
  return !e.composition.m_composition_text.empty() && e.m_quick_input.kind == qik_none;
}

TkxKeyVerdict second_third_candidate_key(TkxKeyTurn& t) {
  TkxEngineState& e = t.e;
  const TkxEngineConfig& config = e.settings.m_config;
  // The index counts from zero, so 1 is the second entry and 2 the third. If the page has only two
  // entries, index 2 fails the test below and the key is taken without effect; a digit past the
  // page would commit the typed text instead.
  int index = -1;
  if (!picking(e) ||
      !match_second_third_candidate_key(config.second_third_candidate_keys, config.candidate_page_key_scheme, t.key,
                                        t.state, index) ||
      (index != 1 && index != 2))
    return TkxKeyVerdict::pass;
  const std::int32_t p = effective_page_size(e);
  if (index < p && index < paging_candidate_count(e, p)) {
    e.paging.m_selected_index = index;
    set_raw_input_selected(e, false);
    TkxCandidate candidate;
    std::int32_t source = -1;
    if (fetch_selected_candidate(e, candidate, true, source))
      return decided(commit_selected_candidate(e, candidate, source));
  }
  return TkxKeyVerdict::handled;
}

// The first or last character of the selected candidate.
TkxKeyVerdict select_character_key(TkxKeyTurn& t) {
  TkxEngineState& e = t.e;
  const TkxEngineConfig& config = e.settings.m_config;
  bool last = false;
  if (!picking(e) || !match_select_character_key(config.select_character_keys, config.candidate_page_key_scheme,
                                                 config.second_third_candidate_keys, t.key, t.state, last))
    return TkxKeyVerdict::pass;
  TkxCandidate candidate;
  std::int32_t source = -1;
  // While the typed text is selected there is no candidate to take a character from, and the key
  // is taken without effect. For 你好 the first character is 你 and the last is 好.
  if (!e.raw_input.m_raw_input_selected && fetch_selected_candidate(e, candidate, true, source)) {
    const std::u16string text = edge_text_element(candidate.text, last);
    if (!text.empty()) set_direct_commit(e, text);
  }
  return TkxKeyVerdict::handled;
}

bool completion_shown(const TkxEngineState& e) { return !e.completion.m_one_key_completion.text.empty(); }

// Tested before the plain completion key. Both rules act only while a completion is shown;
// otherwise the key keeps its usual meaning in the rules that follow.
TkxKeyVerdict shifted_completion_key(TkxKeyTurn& t) {
  if (!completion_shown(t.e) ||
      !is_shift_one_key_completion_key(t.e.settings.m_config.one_key_completion_key, t.key, t.state))
    return TkxKeyVerdict::pass;
  return decided(handle_one_key_completion_key(t.e));
}

TkxKeyVerdict completion_key(TkxKeyTurn& t) {
  if (!completion_shown(t.e) ||
      !is_one_key_completion_key(t.e.settings.m_config.one_key_completion_key, t.key, t.state))
    return TkxKeyVerdict::pass;
  return decided(accept_one_key_completion(t.e));
}

// The backtick as the completion key, with no completion shown, does nothing.
TkxKeyVerdict idle_backtick_completion_key(TkxKeyTurn& t) {
  if (t.e.settings.m_config.one_key_completion_key != ock_backtick || t.e.composition.m_composition_text.empty() ||
      !is_one_key_completion_key(ock_backtick, t.key, t.state))
    return TkxKeyVerdict::pass;
  // Taking the key here keeps it from backtick_cancel_key, the next rule, which would reset the
  // composition.
  return TkxKeyVerdict::handled;
}

// With Tab as the completion key the backtick cancels the composition.
TkxKeyVerdict backtick_cancel_key(TkxKeyTurn& t) {
  // The completion setting is not tested here: the rule depends on idle_backtick_completion_key
  // standing before it.
  if (t.key != VK_OEM_3 || t.e.composition.m_composition_text.empty() || t.state.shift_down) return TkxKeyVerdict::pass;
  reset(t.e, false);
  return TkxKeyVerdict::handled;
}

// The two paging rules stand before punctuation because a scheme can page with a mark such as the
// minus. While the engine is busy that key turns the page; when it is idle it goes on and is typed
// as a mark.
TkxKeyVerdict next_page_key(TkxKeyTurn& t) {
  if (!busy(t.e) || !is_next_page_key(t.e.settings.m_config.candidate_page_key_scheme, t.key, t.state))
    return TkxKeyVerdict::pass;
  next_page(t.e);
  return TkxKeyVerdict::handled;
}

TkxKeyVerdict previous_page_key(TkxKeyTurn& t) {
  if (!busy(t.e) || !is_previous_page_key(t.e.settings.m_config.candidate_page_key_scheme, t.key, t.state))
    return TkxKeyVerdict::pass;
  prev_page(t.e);
  return TkxKeyVerdict::handled;
}

// The apostrophe inside a pinyin composition is a syllable separator, left
// to the named keys.
TkxKeyVerdict punctuation_key(TkxKeyTurn& t) {
  const TkxEngineState& e = t.e;
  // Passing the key on lets it reach handle_apostrophe. In quick input or on a wubi page there are
  // no syllables to separate, so it is an ordinary mark there.
  const bool separator = t.key == VK_OEM_7 && !e.composition.m_composition_text.empty() &&
                         !e.m_quick_input.explicit_mode && !quick_input_state_active(e.m_quick_input) &&
                         !e.wubi.m_wubi_page;
  char16_t ch = 0;
  if (separator || !key_to_ascii_punctuation(t.key, t.state, ch)) return TkxKeyVerdict::pass;
  return decided(handle_punctuation(t.e, t.key, ch));
}

// Every key that reaches it is decided here.
TkxKeyVerdict named_key(TkxKeyTurn& t) { return decided(handle_named_key(t.e, t.key, t.state)); }

// The names are string literals, so the views that key_rule_names and process_key_by_rule give out
// stay valid for the life of the program.
struct TkxKeyRule {
  std::string_view name;
  TkxKeyVerdict (*decide)(TkxKeyTurn&);
};

// The rules of a keystroke in order: the first that decides the key answers it.
constexpr TkxKeyRule kKeyRules[] = {
    {"inputmodeshortcut", input_mode_shortcut},
    {"fullwidthshortcut", full_width_shortcut},
    {"punctuationshortcut", punctuation_shortcut},
    {"modified", modified_key},
    {"englishmode", english_mode_key},
    {"numberinput", number_input_key},
    {"numberreading", number_reading_letter},
    {"address", address_key},
    {"addressopening", address_opening_key},
    {"clampselection", clamp_selection_step},
    {"letter", letter_key},
    {"doublepinyinsemicolon", double_pinyin_semicolon},
    {"secondthird", second_third_candidate_key},
    {"selectcharacter", select_character_key},
    {"shiftedcompletion", shifted_completion_key},
    {"completion", completion_key},
    {"idlebacktick", idle_backtick_completion_key},
    {"backtickcancel", backtick_cancel_key},
    {"nextpage", next_page_key},
    {"previouspage", previous_page_key},
    {"punctuation", punctuation_key},
    {"named", named_key},
};

}  // namespace

std::vector<std::string_view> key_rule_names() {
  std::vector<std::string_view> names;
  for (const TkxKeyRule& rule : kKeyRules) names.push_back(rule.name);
  return names;
}

bool process_key_by_rule(TkxEngineState& e, std::uint16_t key, const TkxKeyState& state, std::string_view& rule) {
  e.composition.m_composition_built_incrementally = true;
  // One turn is shared by all rules of the keystroke, so a fact left by one rule reaches the later
  // ones and is gone by the next key.
  TkxKeyTurn turn{e, key, state};
  for (const TkxKeyRule& row : kKeyRules) {
    const TkxKeyVerdict verdict = row.decide(turn);
    if (verdict == TkxKeyVerdict::pass) continue;
    // The name is given for a declined key too, so an answer of false can still be traced to its
    // rule.
    rule = row.name;
    return verdict == TkxKeyVerdict::handled;
  }
  rule = {};
  return false;  // not reached: the last rule decides every key
}

bool process_key(TkxEngineState& e, std::uint16_t key, const TkxKeyState& state) {
  std::string_view rule;
  return process_key_by_rule(e, key, state, rule);
}

// Answers whether a key is wanted by checks of its own and runs none of the rules. A rule added to
// kKeyRules or moved there does not show up here by itself, so the two have to be changed
// together.
bool should_handle_key(TkxEngineState& e, std::uint16_t key, const TkxKeyState& state) {
  const TkxEngineConfig& config = e.settings.m_config;
  if (shortcut_matches_key(config.shortcuts.input_mode_toggle, key, state) ||
      shortcut_matches_key(config.shortcuts.full_width_toggle, key, state) ||
      shortcut_matches_key(config.shortcuts.punctuation_toggle, key, state))
    return true;
  if (state.ctrl_down || state.alt_down) return false;
  if (config.input_mode == im_english) {
    // Chinese punctuation is never active in English mode, so the mapping
    // leaves the quote pairing alone.
    std::u16string ignored;
    return map_direct_input_key(e, key, state, ignored);
  }

  const TkxQuickInputState& quick = e.m_quick_input;
  char16_t ch = 0, letter = 0, display_letter = 0;
  if (quick.kind == qik_number && quick_input_number_key(key, state, ch)) return true;
  if (quick.kind == qik_address && address_key_char(key, state, ch)) return true;
  if (key_to_letter(key, state, letter, display_letter)) return true;
  if (key == VK_OEM_1 && !state.shift_down && !quick.explicit_mode &&
      semicolon_is_shuangpin_key(config.pinyin_input_scheme, e.composition.m_composition_display_text))
    return true;

  const bool composing = !e.composition.m_composition_text.empty();
  if (composing && quick.kind == qik_none) {
    int index = -1;
    bool last = false;
    if (match_second_third_candidate_key(config.second_third_candidate_keys, config.candidate_page_key_scheme, key,
                                         state, index) ||
        match_select_character_key(config.select_character_keys, config.candidate_page_key_scheme,
                                   config.second_third_candidate_keys, key, state, last))
      return true;
  }

  const bool completion_shown = !e.completion.m_one_key_completion.text.empty();
  if (completion_shown && (is_one_key_completion_key(config.one_key_completion_key, key, state) ||
                           is_shift_one_key_completion_key(config.one_key_completion_key, key, state)))
    return true;
  if (config.one_key_completion_key == ock_backtick && composing && is_one_key_completion_key(ock_backtick, key, state))
    return true;

  // During a composition every mark is wanted; otherwise only when it may need converting. This
  // returns before the paging checks, so a mark that also turns pages is answered here.
  if (key_to_ascii_punctuation(key, state, ch))
    return composing || chinese_punctuation_active(e) || config.full_width_mode;

  // In an idle engine the remaining keys, such as Backspace, Enter and the arrows, belong to the
  // application. The tests below can therefore assume that something is open or pending.
  if (!composing && e.confirmed.m_confirmed_text.empty() && e.candidates.m_candidates.empty() &&
      e.completion.m_one_key_completion.text.empty() && !e.pending_commit.m_has_pending_commit)
    return false;
  if (is_next_page_key(config.candidate_page_key_scheme, key, state) ||
      is_previous_page_key(config.candidate_page_key_scheme, key, state))
    return composing || !e.confirmed.m_confirmed_text.empty() || !e.candidates.m_candidates.empty();
  if (is_arrow_key(key)) return composing && !state.shift_down;
  switch (key) {
    case VK_BACK:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_OEM_7: return true;
    default: return key >= u'1' && key <= u'9';
  }
}

bool TkxEngine::process_key(std::uint16_t key_code, const TkxKeyState& key_state) {
  // Every key acts on the page shown: a page still waiting for its models
  // stays as it is.
  forget_deferred_page(*m_state);
  // Sets m_in_key for exactly as long as the key is processed. The destructor clears it on every
  // way out, an exception included, after the result has been computed.
  struct TkxDeferrableKey {
    TkxDeferredPageState& d;
    explicit TkxDeferrableKey(TkxDeferredPageState& state) : d(state) { d.m_in_key = true; }
    ~TkxDeferrableKey() { d.m_in_key = false; }
  } deferrable(m_state->deferred_page);
  return kx::process_key(*m_state, key_code, key_state);
}

// Only asks: unlike process_key it neither forgets the deferred page nor sets m_in_key.
bool TkxEngine::should_handle_key(std::uint16_t key_code, const TkxKeyState& key_state) {
  return kx::should_handle_key(*m_state, key_code, key_state);
}

}  // namespace kx
