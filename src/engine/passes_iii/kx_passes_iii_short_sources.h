#pragma once
// Sentence particle tail, numeral and measure word, short segment DP and
// strong exact entry passes.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

namespace kx {

// Full-pinyin keys of 3..8 syllables ending in a sentence-final particle:
// head + particle inserted.
void ensure_sentence_particle_tail_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Two-syllable numeral + measure-word keys: that text goes to the top.
void ensure_numeral_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Keys of 2..6 syllables: a per-position DP over short exact words inserts a
// segmented candidate.
void build_short_segment_dp_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys of 3..8 syllables: the best exact entry of the whole key
// at the top (weight 700; 520 for 3 and 4 syllables).
void ensure_strong_exact_entry_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
