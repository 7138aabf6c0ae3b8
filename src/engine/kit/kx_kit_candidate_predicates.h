#pragma once
// Candidate predicates and list operations of the build: the questions the
// passes keep asking about a list's top (trusted, supported, covering) and
// the shared edits (put first, drop weak or overlong partials, promote a weak
// long partial). Texts and comments are trimmed before they are compared or
// counted; a text's length is count_text_units.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Empty list: the candidate alone; the same text and comment further down:
// swapped with the first entry; absent: inserted at the front.
void put_candidate_first(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxCandidate& candidate);
// A text of 2+ characters plus a comment of 1+ syllables that together
// cover the key, the comment not a sentence-final particle.
bool is_covering_partial_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Drops one-character partials and partials that are neither user words nor
// weighted enough.
void drop_weak_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// A rule partial with a dictionary weight whose head (the key without its
// comment) has a learned choice among its exact entries that writes the
// partial's text; such partials survive drop_weak_partial_candidates.
bool is_learned_prefix_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Removes partials with more characters than the key has syllables.
void drop_overlong_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The highest-weight comment-free candidate with one character per syllable.
bool best_exact_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, TkxCandidate& out);
// No exact complete entry: the first multi-character candidate with a comment
// of more than one syllable and weight below 900 moves to the front.
void promote_first_weak_long_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// A complete candidate of one character per syllable on a full-pinyin key:
// any such candidate up to 4 syllables; beyond, not composed character by
// character, and a user word, a base entry or segmented (its own path below
// 8 syllables; from 8 on an inferred path of 2+ segments scoring at least
// -959, or its own path of 2+ segments).
bool is_trusted_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Exact-length complete candidate that is a user word, a base entry, has a
// multi-segment path or an inferred path scoring at least -959.
bool is_supported_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate);
// Some complete candidate has as many characters as the key has syllables
// (also called list_has_full_length_complete_candidate).
bool has_full_length_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// Some candidate text, untrimmed, is longer than one UTF-16 unit (also called
// has_multi_char_candidate_text).
bool has_multi_char_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);
// The top's normalized comment counts more than one syllable (also called
// top_has_multi_syllable_comment).
bool top_comment_has_several_syllables(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);

// One of the sentence-final particle syllables ba ma ne a ya la le wa
// (exact, case-sensitive).
bool is_sentence_final_particle_syllable(const std::u16string& syllable);

}  // namespace kx
