#pragma once
// Option weights of the segment-path lattice and the gates of its
// one-character readings: function and particle syllables, the fixed function
// character of a syllable and the short character lists.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

bool is_function_syllable(std::u16string_view syllable);
bool is_particle_syllable(std::u16string_view syllable);
// The character a syllable stands for as a lone function word; empty for
// every other syllable.
std::u16string function_char_for_syllable(const TkxSegmentPathLatticeContext& lc, std::u16string_view syllable);
bool is_common_single_char(std::u16string_view text);
bool is_prefix_single_char(std::u16string_view text);
bool is_light_single_char(std::u16string_view text);
// Sizes of the lists above, for their tests.
std::int32_t common_single_char_count();
std::int32_t prefix_single_char_count();
std::int32_t light_single_char_count();

std::int32_t lattice_option_weight(const TkxSegmentPathLatticeContext& lc, const TkxCandidate& item);
// An eligible (complete, non-user, weighted, not run-time) word of two
// characters among the first six exact items of syllables pos, pos + 1.
bool lattice_has_two_char_word(TkxSegmentPathLatticeContext& lc, std::int32_t pos);
// The one-character entries (trimmed text, stored weight) among the first
// eight exact entries of a syllable, in their order; an entry with a comment
// is none.
struct TkxSyllableSingleChars {
  std::array<std::u16string, 8> texts;
  std::array<std::int32_t, 8> weights{};
  std::size_t count = 0;
};
// False when the syllable's exact lookup fails.
bool syllable_single_chars(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                           TkxSyllableSingleChars& chars);
bool is_ranked_single_char_reading(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                                   const std::u16string& character, std::int32_t weight);
bool accept_single_char_option(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                               const std::u16string& character, std::int32_t weight);
// Complete, not from the user, with a dictionary weight and not run-time.
bool is_eligible_lattice_item(const TkxSegmentPathLatticeContext& lc, const TkxCandidate& item);

}  // namespace kx
