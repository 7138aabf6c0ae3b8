#pragma once
// Four-syllable pair candidates (2+2 words, 3+1 with a sentence particle, a
// 2+2 head of a longer key) and the split-support filters of four-syllable
// keys.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Four syllables: 2+2 candidates from pair evidence (and, without a whole-key
// entry and a fourth syllable le/zhe/guo, from the halves' two-character
// words); the best is moved to the front. Sets two_plus_two_pair_built (also
// two_plus_two_key_promoted) when the four syllables are the lookup key.
void promote_two_plus_two_pair_candidate(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                         TkxCandidateList& list);
// Four syllables ending in a particle syllable (de le zhe la ba ma a): up to
// three 3+1 candidates from the head's pair evidence, scored 16000 + evidence
// (at most 1560); the best is moved to the front.
void promote_particle_pair_candidates(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                      TkxCandidateList& list);
// Keys of 5..8 syllables (their syllable texts): a 2+2 compound of the first
// four syllables backed by pair evidence becomes a partial candidate with the
// rest of the key as comment.
void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& ctx, const TkxStringArray& syllables,
                                             TkxCandidateList& list);

// One of the 50 characters that lead a phrase as a function word (不 也 在 ...).
bool is_leading_function_char(TkxCandidateBuildContext& ctx, const std::u16string& text);
// A four-character text of a four-syllable full-pinyin key that no entry,
// prefix row, pair evidence or supported split (fixed phrase, pronoun + link,
// function character + word, word + particle) stands behind.
bool four_char_text_lacks_split_support(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Four-syllable full-pinyin key: 2+2 and particle pair promotion, then drops
// unsupported complete four-character candidates.
void filter_four_syllable_split_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The partial-candidate filter of four-syllable keys, in place: drops 2..3
// character partials whose text and comment cover the key without support.
void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The same filter under the name the fast paths use.
void drop_unsupported_four_syllable_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
