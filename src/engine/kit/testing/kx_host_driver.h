#pragma once
// Drives an engine the way the engine host does for every keystroke: the
// reload check, the character before the caret, process_key, and when the
// key was handled commit_text, the page, the one-key completion and the
// display text. Tests read what the host would have shown.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_testing_pipeline.h"

namespace kx::testing {

inline TkxKeyState shift_state() {
  TkxKeyState s;
  s.shift_down = true;
  return s;
}

class TkxHostDriver {
 public:
  explicit TkxHostDriver(const TkxEngineConfig& config = TkxEngineConfig{}) {
    auto dictionary = std::make_unique<TkxRecordingDictionary>();
    dict = dictionary.get();
    engine =
        std::make_unique<TkxEngine>(testing::testing_candidate_pipeline(), config, false, true, std::move(dictionary));
  }

  // One keystroke in the host's call order; answers process_key's result.
  bool key(std::uint16_t code, const TkxKeyState& state = TkxKeyState{}, char16_t before_caret = 0) {
    engine->reload_dictionary_if_needed();
    if (before_caret != 0) engine->set_punctuation_preceding_char(before_caret);
    const bool handled = engine->process_key(code, state);
    if (handled) {
      std::u16string text;
      if (engine->commit_text(text)) committed.push_back(text);
      page = engine->get_candidates();
      engine->get_one_key_completion();
      display = engine->get_display_text();
    }
    return handled;
  }

  // Types letters (upper case with Shift), apostrophes and digits.
  void type(std::u16string_view keys) {
    for (char16_t c : keys) {
      if (c >= u'a' && c <= u'z')
        key(static_cast<std::uint16_t>(c - u'a' + VK_A));
      else if (c >= u'A' && c <= u'Z')
        key(static_cast<std::uint16_t>(c - u'A' + VK_A), shift_state());
      else if (c == u'\'')
        key(VK_OEM_7);
      else
        key(static_cast<std::uint16_t>(c));
    }
  }

  TkxEngineState& state() { return engine_state(*engine); }

  TkxRecordingDictionary* dict = nullptr;  // owned by the engine
  std::unique_ptr<TkxEngine> engine;
  std::vector<std::u16string> committed;
  TkxCandidateList page;
  std::u16string display;
};

// The i-th of a run of numbered one-character words: 甲 and the characters after it.
inline std::u16string numbered_char(int i) { return std::u16string(1, char16_t(u'甲' + i)); }

// count such words, each a point lighter than the one before, from first_weight.
inline TkxCandidateList numbered_words(int count, std::int32_t first_weight) {
  TkxCandidateList list;
  for (int i = 0; i < count; ++i) list.push_back(word(numbered_char(i), first_weight - i));
  return list;
}

inline std::vector<std::u16string> texts_of(const TkxCandidateList& list) { return candidate_texts(list); }

}  // namespace kx::testing
