#pragma once
// Ready candidates for short everyday sentences made of pronouns, adverbs and
// particles around one or two real words (我也去 for woyequ), which plain
// dictionary lookups rank poorly, and the routing tests of a trailing
// sentence particle.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The function-word character of a normalised syllable ("wo" -> 我), empty when none.
std::u16string function_word_char(const TkxEngineConfig& mode, std::u16string_view syllable);
// wo ni ta he qu shi de zai ye mei le yi.
bool is_function_word_tail_syllable(std::u16string_view syllable);

// The key's last syllable is one of ba ma ne a ya la le wa.
bool key_ends_with_particle_syllable(const std::u16string& key);
// The same, also giving the syllable and its particle character.
bool get_trailing_particle(const TkxEngineConfig& mode, const std::u16string& key, std::u16string& syllable,
                           std::u16string& character);

// A full-length candidate ending in the typed particle goes to the top (built
// from the best head when the list has none).
void promote_particle_ending_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The best two-character word of the first two syllables as a partial.
bool build_two_syllable_head_partial(TkxCandidateBuildContext& ctx, TkxCandidate& candidate);
// A sentence of function-word characters and strong dictionary words.
bool build_function_word_sentence_partial(TkxCandidateBuildContext& ctx, TkxCandidate& candidate);

// The highest weight (0 when none) of a complete m-character exact entry of
// the last m syllables of the full-pinyin key.
std::int32_t best_exact_suffix_word_weight(TkxCandidateBuildContext& ctx, std::int32_t m);
// Whether one exists; m must be below the syllable count.
bool has_exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t m);

}  // namespace kx
