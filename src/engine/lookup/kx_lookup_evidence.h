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
  TkxIntArray two_syllable_pair_scores;
  bool two_syllable_pairs_collected = false;
  TkxCandidateList three_syllable_pair_candidates;
  TkxStringArray three_syllable_pair_texts;
  TkxIntArray three_syllable_pair_scores;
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

// --- Short pair evidence ---------------------------------------------------------------
// Once per build, for two-syllable full-pinyin keys without apostrophe: the
// single-character pairs the pair-path evidence supports, best first, into
// the pass memos and the engine's two-single-pair text set.
void collect_two_syllable_single_pairs(TkxCandidateBuildContext& ctx);
// Once per build, for three-syllable full-pinyin keys without apostrophe: the
// best (at most three) 1+2 and 2+1 character pairs into the pass memos, the
// engine's three-exact-pair text set and the best pair path.
void collect_three_syllable_char_pairs(TkxCandidateBuildContext& ctx);
// Collects the two-syllable pairs and inserts those missing from the list
// right below its top.
void ensure_two_syllable_single_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Collects the three-syllable pairs and moves (or inserts) them right below
// the list's top, keeping their order.
void ensure_three_syllable_pairs_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
