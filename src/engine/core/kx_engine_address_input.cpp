// Address typing inside a composition. A web or mail address is typed as
// plain ASCII, so the composition must survive the dot and the at sign that
// would otherwise commit it as punctuation, and a mail address whose local
// part was committed earlier continues with the domain.
#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_address_input.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "input/kx_address_input.h"
#include "input/kx_wubi_input.h"

namespace kx {
namespace {

// The numpad digits have consecutive key codes, so the distance from the first is the digit: 0x63
// - 0x60 gives 3.
constexpr std::uint16_t kNumpadZero = 0x60;
constexpr std::uint16_t kNumpadNine = 0x69;

// ASCII letters and digits only, with at least one letter: a word or a host
// name label, never a number.
bool is_word_with_letter(const std::u16string& text) {
  bool letter = false;
  for (char16_t c : text) {
    if (is_ascii_letter(c))
      letter = true;
    else if (!is_ascii_digit(c))
      return false;
  }
  return letter;
}

}  // namespace

bool address_continuation_prefix(TkxEngineState& e) {
  const std::u16string& display = e.composition.m_composition_display_text;
  if (!is_address_tail_text(display)) return false;
  std::u16string before;
  if (e.m_quick_input.address_after_at) {
    // Right after a committed at sign, the composition counts as a domain only once it contains a
    // dot.
    if (display.find(u'.') == std::u16string::npos) return false;
    before = u"@";
  } else {
    before = trailing_email_prefix(e.left_context.m_external_left_tail);
  }
  if (before.empty()) return false;
  // Written only on success; a false return leaves the earlier value in place.
  e.m_quick_input.address_before = before;
  return true;
}

std::vector<std::u16string> address_completion_list(const TkxEngineState& e) {
  const std::u16string& display = e.composition.m_composition_display_text;
  // The first case that applies decides, even if its list is empty: a known mail prefix, then text
  // that is an address by itself, then a word kept open by a dot.
  if (!e.m_quick_input.address_before.empty()) return email_domain_completions(e.m_quick_input.address_before, display);
  if (looks_like_address(display)) return address_completions(display);
  if (e.m_quick_input.address_after_word) return address_completions_for_text(display);
  return {};
}

TkxCandidateList address_completion_candidates(const std::u16string& typed,
                                               const std::vector<std::u16string>& completions) {
  TkxCandidateList list;
  // Compares with the rows added so far. The typed text goes in first, so a completion equal to it
  // is the one dropped.
  auto add = [&list](const std::u16string& text) {
    if (text.empty()) return;
    for (const TkxCandidate& c : list)
      if (c.text == text) return;
    TkxCandidate c;
    c.text = text;
    c.source = cs_quick_input;
    list.push_back(std::move(c));
  };
  add(typed);
  for (const std::u16string& completion : completions) add(completion);
  return list;
}

std::u16string dot_address_text(const TkxEngineState& e, const std::u16string& text, char16_t ch,
                                const std::u16string& fallback) {
  if (ch == u'.' && !text.empty() && e.confirmed.m_confirmed_text.empty() && !e.settings.m_config.full_width_mode &&
      is_word_with_letter(text))
    return u".";
  return fallback;
}

bool continue_address_after_dot(TkxEngineState& e, const std::u16string& text, char16_t ch) {
  // The empty fallback makes a refusal differ from ".". The length test leaves room for the dot,
  // and both tests come before the first change to the engine.
  if (dot_address_text(e, text, ch, std::u16string()) != u"." || text.size() >= kx_address_max_length) return false;
  clear_pending_commit(e);
  set_raw_input_selected(e, false);
  e.composition.m_composition_display_text = text + u".";
  e.composition.m_composition_text = e.composition.m_composition_display_text;
  // Lets address_completion_list offer completions for text that does not look like an address by
  // itself.
  e.m_quick_input.address_after_word = true;
  refresh_candidates(e);
  return true;
}

bool is_email_domain_dot(const TkxEngineState& e, char16_t ch) {
  // The composition must directly follow an at sign in the text before the caret.
  if (ch != u'.' || e.left_context.m_external_left_tail.empty() || e.left_context.m_external_left_tail.back() != u'@')
    return false;
  const std::u16string lower = ascii_lower(e.composition.m_composition_display_text);
  if (lower.empty()) return false;
  // One digit or hyphen is enough to refuse; only plain letters pass.
  for (char16_t c : lower)
    if (c < u'a' || c > u'z') return false;
  // Letters that could be pinyin are refused, so their dot is not taken as part of a domain.
  return !looks_like_pinyin(lower);
}

bool address_key_char(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& ch) {
  ch = 0;
  if (key_state.ctrl_down || key_state.alt_down) return false;
  char16_t letter = 0, display_letter = 0;
  if (key_to_letter(key_code, key_state, letter, display_letter)) {
    ch = display_letter;
    return true;
  }
  // The key codes of the digit row equal the ASCII digits. With shift down the key goes on to the
  // punctuation lookup below.
  if (key_code >= u'0' && key_code <= u'9' && !key_state.shift_down)
    ch = static_cast<char16_t>(key_code);
  else if (key_code >= kNumpadZero && key_code <= kNumpadNine)
    ch = static_cast<char16_t>(u'0' + (key_code - kNumpadZero));
  else if (key_code == VK_DECIMAL)
    ch = u'.';
  else if (key_code == VK_DIVIDE)
    ch = u'/';
  else if (!key_to_ascii_punctuation(key_code, key_state, ch))
    return false;
  // ch may hold a rejected character when this is false, so it is only meaningful on true.
  return is_address_char(ch);
}

bool refresh_address_completion(TkxEngineState& e) {
  const std::vector<std::u16string> list = address_completion_list(e);
  TkxOneKeyCompletion& completion = e.completion.m_one_key_completion;
  if (!list.empty()) {
    // A proposal that is already right stays untouched; otherwise clear() comes first, because it
    // would wipe the new text and source if called after they are set.
    if (completion.source != okcs_address || completion.text != list.front()) {
      e.completion.clear();
      e.completion.clear_feedback_origin();
      e.completion.m_one_key_completion.text = list.front();
      e.completion.m_one_key_completion.source = okcs_address;
    }
    return true;
  }
  // Only an address proposal is dropped here; one from another source stays.
  if (completion.source == okcs_address) e.completion.clear();
  return false;
}

}  // namespace kx
