#pragma once
// Learned-choice coverage tests of long keys and their candidates.
// Until a pass's body is built it is a stand-in that answers "nothing found"
// (false, empty, no change to its list); filling it replaces the body only.
#include <cstdint>
#include <string>

#include "engine/lookup/kx_lookup_build_context.h"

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

}  // namespace kx
