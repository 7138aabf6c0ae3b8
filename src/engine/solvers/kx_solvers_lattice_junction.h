#pragma once
// Junction character rules of the segment-path lattice: the function
// characters that share a syllable with another common character (yu, de,
// zai, dao) are chosen by the class of the neighbouring character.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

bool is_verb_start_char(std::u16string_view text);
bool is_place_unit_char(std::u16string_view text);
bool is_noun_start_char(std::u16string_view text);
// Sizes of the three classes, for their tests.
std::int32_t verb_start_char_count();
std::int32_t place_unit_char_count();
std::int32_t noun_start_char_count();

// First character of the best word starting at pos (cached per run, empty
// answers too).
std::u16string first_char_of_next_word(TkxSegmentPathLatticeContext& lc, std::int32_t pos);
std::int32_t particle_tail_rule_bonus(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable,
                                      const std::u16string& text, std::int32_t end);
std::int32_t junction_char_rule_bonus(const std::u16string& prev_text, const std::u16string& text);

}  // namespace kx
