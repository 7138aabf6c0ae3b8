#pragma once
// Segment-path quality terms and the measure-word promotion.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// direction_compound_bonus of text is positive.
bool is_direction_compound(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Full-pinyin keys over 3 syllables: numeral/measure-word model over the top
// and the next 8; the winner moves up when it beats the top by 2400.
void promote_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
