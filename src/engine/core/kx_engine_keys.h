#pragma once
// Key handling: process_key decides what a keystroke does to the
// composition, the page, the selection and the pending commit;
// should_handle_key predicts that answer without changing anything. The
// punctuation and full-width tables of the key handler live here too.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The composition as typed and as the lookup sees it. A reset empties it;
// the open-quote flags of the punctuation pairing survive resets.
struct TkxCompositionState {
  std::u16string m_composition_text;          // as the lookup sees it (decoded for double pinyin)
  std::u16string m_composition_display_text;  // as typed and shown
  bool m_composition_built_incrementally = false;
  bool m_composition_decoded_as_whole = false;
  bool m_single_quote_open = false;
  bool m_double_quote_open = false;

  // The composition as shown: as typed, else as the lookup sees it.
  const std::u16string& shown_text() const {
    return m_composition_display_text.empty() ? m_composition_text : m_composition_display_text;
  }

  void on_reset() {
    m_composition_text.clear();
    m_composition_display_text.clear();
    m_composition_built_incrementally = false;
    m_composition_decoded_as_whole = false;
  }
};

bool process_key(TkxEngineState& e, std::uint16_t key_code, const TkxKeyState& key_state);
bool should_handle_key(TkxEngineState& e, std::uint16_t key_code, const TkxKeyState& key_state);
// Flips Chinese/English input, then reset(false), which drops the document context.
void toggle_input_mode(TkxEngineState& e);
// Not English mode and Chinese punctuation on.
bool chinese_punctuation_active(const TkxEngineState& e);
// The text an ASCII punctuation character becomes; flips the quote pairing.
std::u16string convert_punctuation(TkxEngineState& e, char16_t ch);
// English mode: the text a key types; false leaves the key to the application.
bool map_direct_input_key(TkxEngineState& e, std::uint16_t key_code, const TkxKeyState& key_state,
                          std::u16string& text);
// The typed letters as they stand, full-width in full-width mode.
std::u16string raw_composition_text(const TkxEngineState& e);
// The US-layout punctuation of a key; only Shift selects the column.
bool key_to_ascii_punctuation(std::uint16_t key_code, const TkxKeyState& key_state, char16_t& ch);
// Space to U+3000, U+0021..U+007E to U+FF01..U+FF5E, anything else unchanged.
std::u16string to_full_width_char(char16_t ch);

}  // namespace kx
