#pragma once
// The structure leader of keys of 9 or 10 syllables: the first 48 candidates
// are scored by how their head word, the characters after complete prefix
// words and their own exact words of 2 to 6 syllables agree with the
// dictionary; the best structurally consistent one goes first when it beats
// the top clearly or on a tie-break.
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_types.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Per-call memo of the leader's provider questions.
struct TkxLongKeyStructureMemo {
  TkxPinyinParseResult syllables;
  std::vector<std::int32_t> prefix_word;  // per index 0..N: 0 not asked, 1 false, 2 true
  TkxStringArray top_char_syllables;      // parallel lists: syllable, its top single character
  TkxStringArray top_chars;
};

// The smallest integer when the candidate cannot be scored.
std::int32_t long_key_structure_score(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo,
                                      const TkxCandidate& candidate, std::int32_t& characters);
bool is_structure_consistent(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo,
                             const TkxCandidate& candidate, std::int32_t& characters);
// The piece of syllables 0 to i-1 has a complete entry of exactly i characters.
bool prefix_forms_word(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo, std::int32_t i);
// The first complete one-character entry of the provider's lookup of the
// normalised syllable, or empty.
std::u16string top_single_char_of_syllable(TkxCandidateBuildContext& ctx, TkxLongKeyStructureMemo& memo,
                                           const std::u16string& syllable);
void promote_long_key_structure_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
