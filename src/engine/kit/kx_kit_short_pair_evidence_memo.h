#pragma once
// The once-per-lookup memo of the short pair evidence, kept in the build
// context's pass memos. The pair collections and their visibility passes that
// fill it are in engine/sources/kx_sources_short_pairs.h.
#include "engine/core/kx_engine_state_types.h"

namespace kx {

// What the short pair evidence collects once per lookup: the supported pairs
// of two and of three syllables (candidate, text and strength, best first)
// and the 2+2 compound of four-syllable keys.
struct TkxShortPairEvidenceMemo {
  TkxCandidateList two_syllable_pair_candidates;
  TkxStringArray two_syllable_pair_texts;
  TkxStringArray two_syllable_pair_paths;  // character U+0003 character
  TkxIntArray two_syllable_pair_scores;    // raw pair scores
  bool two_syllable_pairs_collected = false;
  TkxCandidateList three_syllable_pair_candidates;
  TkxStringArray three_syllable_pair_texts;
  TkxStringArray three_syllable_pair_paths;  // head U+0003 tail
  TkxIntArray three_syllable_pair_scores;    // composition totals
  bool three_syllable_pairs_collected = false;
  bool two_plus_two_pair_built = false;
  TkxCandidateList two_plus_two_pair_candidates;
};

}  // namespace kx
