#pragma once
// The fixed head character of a syllable that the sentence-building passes
// place without asking the dictionary (但 for dan, 是 for shi, 把 for ba,
// ...). This table is its own: the span solver, the chain builders and the
// sort keep different tables of function-word characters.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/kx_engine_state_types.h"

namespace kx {

// The head character of the syllable (normalized first, then compared
// exactly) in the configured script; empty for a syllable without one.
std::u16string common_head_syllable_char(const TkxEngineConfig& mode, std::u16string_view syllable);
// Number of syllables with a head character (17).
std::int32_t common_head_syllable_count();

}  // namespace kx
