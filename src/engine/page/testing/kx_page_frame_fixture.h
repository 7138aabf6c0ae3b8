#pragma once
// Test support for the passes over the page frame: an engine over a scoring
// provider whose composition and lookup are one key, with debug mode off and
// the frame's query prepared for that key; the state a page step of a lookup
// reads, and a page step run over it; letters typed into an engine, and the
// candidates they bring.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "input/kx_pinyin_parser.h"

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

// Runs a page step, step(e, page, sources, letters, syllables, page_size),
// as the lookup of key left rows (its first page, or a later page shown):
// over a copy of rows, each row its own source, for the letters of key
// (apostrophes dropped), on a page of nine. Answers the step's result; page
// and sources are what it leaves.
template <class Step>
bool run_page_step(TkxEngineState& e, const std::u16string& key, const TkxCandidateList& rows, bool later_page,
                   TkxCandidateList& page, TkxIntArray& sources, Step step) {
  set_page_step_state(e, key, rows, later_page);
  page = rows;
  sources.clear();
  for (std::size_t i = 0; i < page.size(); ++i) sources.push_back(static_cast<std::int32_t>(i));
  std::u16string letters = key;
  std::erase(letters, u'\'');
  const TkxPinyinParser parser;
  return step(e, page, sources, letters, parser.parse(letters), 9);
}

// A word placement as a page step for run_page_step: what it placed is left
// in placed (emptied first).
template <auto place>
auto placing_step(TkxPlacedWord& placed) {
  return [&placed](TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& key,
                   const TkxPinyinParseResult& syllables, std::int32_t page_size) {
    placed = {};
    return place(e, page, sources, key, syllables, page_size, placed);
  };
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
