#pragma once
// Learned-choice coverage tests of long keys and their candidates: how much
// of the key the learned choices of its windows, exact dictionary words of a
// partial's head and function-word syllables explain. A position covered
// once is not counted again; the threshold for n syllables is
// min(n, max(n div 2, 8)). The learned-choice helpers answer only for the
// whole current query of 2 to 4 syllables, so on the long keys tested here
// no window of the key has a learned choice.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Full-pinyin keys over 6 syllables whose learned choices (windows 6..2)
// cover at least min(n, max(n / 2, 8)) syllables.
bool key_covered_by_learned_choices(TkxCandidateBuildContext& ctx, bool with_function_words);
// Trusted complete candidate of a key over 6 syllables covered by agreeing
// learned choices and function-word syllables.
bool complete_candidate_covered_by_learned_choices(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// The same coverage for the head of a partial whose comment is one full
// syllable other than a sentence-final particle (keys over 7 syllables).
bool partial_candidate_covered_by_learned_choices(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// A non-empty list whose top passes partial_candidate_covered_by_learned_choices.
bool top_partial_covered_by_learned_choices(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// A provider, a key, a text and w of at least 2: the key's exact list holds
// a complete entry spelling text (ASCII case folded) with w characters, of
// score 4096 or more when w is 2.
bool exact_window_matches_text(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                               std::int32_t w);

}  // namespace kx
