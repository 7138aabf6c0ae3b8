#pragma once
// Three-syllable head and tail compositions and the 1+2 prefix pass.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Three-syllable full-pinyin keys: first the collected character pairs go to
// the top (and end the pass when there are any); otherwise the best 2+1
// reading (a two-character head word and a locative, particle or ordinal
// measure character, or a character the dictionary or a learned choice
// supports) or the best three-character prefix of the key's prefix lookup is
// put first, unless a different strong exact word spells the whole key.
void promote_three_syllable_head_tail(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Runs ensure_three_syllable_pairs_visible on the list, nothing else.
void ensure_three_syllable_prefix_one_plus_two_complete_candidates_visible(TkxCandidateBuildContext& ctx,
                                                                           TkxCandidateList& list);

// The character classes of the 2+1 reading (one character each; the head
// adverbs take their traditional forms under the traditional variant).
bool is_head_adverb_char(const TkxEngineConfig& mode, const std::u16string& text);
bool is_tail_locative_or_particle_char(const std::u16string& text);
bool is_ordinal_measure_char(const std::u16string& text);
// round(256 x ln(pop + 1)) for a positive popularity, else 0: a popularity
// is a sum of base weights and may be zero or negative.
std::int32_t popularity_log_term(std::int32_t pop, std::int32_t factor);

}  // namespace kx
