#pragma once
// First-syllable partials for zero-initial splits.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The partial whose comment is the key minus its first syllable moves ahead
// of the leading partials.
void promote_first_syllable_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Without a one-character partial carrying the rest of the key, inserts the
// best character of the first syllable (+64) after the first complete word.
void insert_first_syllable_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
