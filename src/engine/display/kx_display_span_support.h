#pragma once
// How well exact dictionary words support a sentence of a long key, span by
// span (two to five syllables), and the conjunction veto: an alternative that
// replaces a well-anchored conjunction of the top by a character that is no
// function character.
#include <cstdint>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// 0 unless the key has six or more syllables and the candidate is complete
// with one character per syllable. Longer spans first, left to right, never
// overlapping: each exact word of weight w >= 120 adds L*L*800 + w*L.
// Memoised per key and text in the lookup's display feature cache.
std::int32_t span_support_score(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& candidate);
// Both texts have one character per syllable, and at a position after the
// first the top has a conjunction (与 且 及 和 并 或 而) next to an exact word
// of its own while the alternative has no grammar character there.
bool differs_in_non_grammar_chars(TkxEngineState& e, TkxDisplayStageContext& frame, const TkxCandidate& top,
                                  const TkxCandidate& alternative);

}  // namespace kx
