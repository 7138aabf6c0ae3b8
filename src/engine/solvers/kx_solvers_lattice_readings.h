#pragma once
// Best readings of short spans for the segment-path lattice (a single
// character, a two- or three-character word, the best word of a pinyin, the
// extension of the previous word) and the composite options built from them:
// the function-character pair, the particle split and the pinned option.
#include <cstdint>
#include <string>

#include "engine/solvers/kx_solvers_lattice_state.h"

namespace kx {

// Read once per syllable text and run (the answer is kept in the run's memo).
TkxLatticeReading lattice_best_single_char(TkxSegmentPathLatticeContext& lc, const std::u16string& syllable);
TkxLatticeReading lattice_best_two_char_word(TkxSegmentPathLatticeContext& lc, std::int32_t pos);
// The pinyin is looked up as it stands.
TkxLatticeReading lattice_best_word_for_pinyin(TkxSegmentPathLatticeContext& lc, const std::u16string& pinyin,
                                               std::int32_t min_chars);
TkxLatticeReading solved_span_prefix_text(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len);
TkxLatticeReading lattice_best_three_char_text(TkxSegmentPathLatticeContext& lc, std::int32_t pos);
TkxLatticeReading best_extension_of_previous_word(TkxSegmentPathLatticeContext& lc, const std::u16string& prev_pinyin,
                                                  const std::u16string& prev_text, const std::u16string& syllable);
TkxLatticeReading best_segment_text(TkxSegmentPathLatticeContext& lc, std::int32_t start, std::int32_t len);

bool function_pair_blocked(TkxSegmentPathLatticeContext& lc, std::int32_t pos);
// weight holds the score of the composite.
TkxLatticeReading function_char_pair_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos);
TkxLatticeReading particle_split_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len);
TkxLatticeReading pinned_span_option(TkxSegmentPathLatticeContext& lc, std::int32_t pos, std::int32_t len);

}  // namespace kx
