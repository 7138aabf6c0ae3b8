#pragma once
// Test support for the passes over the page frame: an engine over a scoring
// provider whose composition and lookup are one key, with debug mode off and
// the frame's query prepared for that key; the state a page step of a lookup
// reads; letters typed into an engine, and the candidates they bring.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx::testing {

struct TkxPageFrameFixture : TkxScoringFixture {
  TkxPageFrameFixture(const std::u16string& key, std::int32_t syllables) {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = key;
    lookup(key, syllables);
    prepare_display_query(e(), frame);
  }
  TkxPageFrame frame;
};

// The state a page step sees after the lookup of key: rows are the lookup's
// list and its first page, or a later page is shown.
inline void set_page_step_state(TkxEngineState& e, const std::u16string& key, const TkxCandidateList& rows,
                                bool later_page) {
  e.composition.m_composition_text = key;
  e.last_lookup.m_last_lookup_key = key;
  e.candidates.m_candidates = rows;
  e.paging.m_page_index = later_page ? 1 : 0;
}

// Types lower-case letters into the engine, key by key.
inline void type_letters(TkxEngine& engine, std::u16string_view letters) {
  for (char16_t c : letters) engine.process_key(static_cast<std::uint16_t>(c - u'a' + VK_A), TkxKeyState{});
}

// Types the letters into the engine and answers its candidates.
inline TkxCandidateList typed_candidates(TkxEngine& engine, std::u16string_view letters) {
  type_letters(engine, letters);
  return engine.get_candidates();
}

}  // namespace kx::testing
