#pragma once
// Swapped-letter and letter-split candidate sources.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Texts of 5..10 letters: swaps adjacent different letters from the end and
// answers the string-prefix exact candidates of the first swap with any.
bool lookup_swapped_letter_candidates(TkxCandidateBuildContext& ctx, const std::u16string& text, TkxCandidateList& out);
// Keys of 8+ letters: recursive split into prefixes of 14 down to 3 letters
// with up to 2 exact words each, sorted.
bool build_letter_split_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                            TkxCandidateList& out);

}  // namespace kx
