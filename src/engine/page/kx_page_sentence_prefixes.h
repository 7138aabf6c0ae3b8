#pragma once
// Prefixes of the top sentence of a long key (its first words, the rest of
// the key as comment) and the exact head words of the key, merged into the
// current long visible pool right after its leading sentences, so that a
// sentence can be taken word by word.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Page 0, 5 to 64 syllables, the short exact ranking off, no fuzzy rules, a
// current pool whose top sentence's path spells it.
void extend_long_pool_with_sentence_prefixes(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
