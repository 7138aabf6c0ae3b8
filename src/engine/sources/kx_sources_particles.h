#pragma once
// Trailing-particle candidate sources, sentence-final particle rewrites and
// particle tails with numeral and measure word.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// w below 0 counts as 0; w >= 80 gives w + 24 x head syllables + 160, else w + 8.
std::int32_t particle_join_score(std::int32_t weight, std::int32_t head_syllables);
// Head words (the first 8 entries, complete, of h characters) joined with the
// particle character into out, no text twice.
void add_particle_joined_head_words(TkxCandidateBuildContext& ctx, const TkxCandidateList& entries, std::int32_t h,
                                    const std::u16string& particle_char, TkxCandidateList& out);

// A head of 2..3 syllables plus a trailing particle syllable: exact head
// words joined with the particle character.
bool build_trailing_particle_split_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                              TkxCandidateList& out);
// Complete candidates of the head length in list extended by the particle
// character, no duplicates.
bool attach_trailing_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                         const TkxCandidateList& list, TkxCandidateList& out);
// Keys of 3+ syllables ending in ba, ma, ne, a, ya, la, le or wa: exact head
// words plus the particle character.
bool build_sentence_final_particle_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                              TkxCandidateList& out);
// Full-pinyin keys of 5+ syllables ending in a particle syllable: builds or
// promotes the sentence that ends with the particle character.
void promote_sentence_final_particle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// Full-pinyin keys of 4+ syllables ending in a particle syllable: the best
// complete candidate with its last segment replaced by the particle.
void add_particle_tail_rewrite_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// One character of the measure-word table of the dictionary variant.
bool is_measure_word_char(TkxCandidateBuildContext& ctx, const std::u16string& text);
// Sentence-final particle and yi/ba + measure-word tail fixes of the list.
void apply_particle_and_measure_word_tails(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
