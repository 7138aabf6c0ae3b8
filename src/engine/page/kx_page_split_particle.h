#pragma once
// The split-particle choice: on a two-syllable key whose second syllable
// reads as another syllable plus the particle a (xia as xi + a), a leading
// three-character composition ending in 啊 that no dictionary entry or
// choice backs stays on the page only when the character model prefers it,
// after the left context, to every plain two-character reading. Decided once
// per key and left context; what it rejects is_rejected_split_particle_text
// keeps off the page.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The three heaviest single characters among the complete exact entries of
// the syllable, heaviest first.
TkxStringArray best_single_chars_of_syllable(const TkxPageServices& e, const std::u16string& syllable);
void apply_split_particle_choice(const TkxPageServices& e, const std::u16string& query);

}  // namespace kx
