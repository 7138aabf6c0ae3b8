#pragma once
// Compositions of three- to six-syllable keys from exact dictionary pieces,
// and the three-syllable head promotion.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Three-syllable key whose first syllable is not yi: a character plus a
// two-syllable word, with its segment path.
bool compose_single_plus_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// Three-syllable key: a two-syllable word plus a character, kept only above 511.
bool compose_word_plus_single_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// Full-pinyin keys of 4..6 syllables: one sentence of exact dictionary
// pieces with its segment path.
bool compose_exact_piece_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path);
// Five-syllable full-pinyin key without a full-length entry of weight 512:
// the best of the 2+2+1, 1+2+2 and 2+1+2 splits and a second candidate.
bool compose_five_syllable_exact_candidate(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path,
                                           TkxCandidate& out_second);
// Three-syllable keys: the head candidate promotion, in place.
void promote_three_syllable_head_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
