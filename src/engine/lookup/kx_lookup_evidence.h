#pragma once
// The two steps after the cascade, whichever path ended it: the short-evidence
// contract (pair-supported candidates of two to four syllables are in the
// list) and the literal user words in front.
#include "engine/core/kx_engine_state_types.h"

namespace kx {

struct TkxCandidateBuildContext;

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

// Full-pinyin compositions of 2 to 4 syllables without apostrophe: the pair
// candidates the dictionary's evidence supports join the list, and a forced
// visible top held by a non-user partial is released.
void apply_short_evidence_contract(TkxCandidateBuildContext& ctx);
// literal_user_words in front of m_candidates, cut to the lookup limit; the
// visible cache, page and selection are reset.
void merge_literal_user_words(TkxCandidateBuildContext& ctx);

// The pair collections and their visibility passes that fill this memo are
// in engine/passes_iii/kx_passes_iii_short_pairs.h.

}  // namespace kx
