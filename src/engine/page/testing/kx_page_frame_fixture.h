#pragma once
// Test support for the passes over the page frame: an engine over a scoring
// provider whose composition and lookup are one key, with debug mode off and
// the frame's query prepared for that key.
#include <cstdint>
#include <string>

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

}  // namespace kx::testing
