#pragma once
// How well a text splits into known words of two to four characters: a
// dynamic-programming segmentation that maximises the sum of length x
// frequency, summed up in six values that the long choice and repair gate
// models read.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

struct TkxWordFrequencyEvidence {
  double score_per_char = 0.0;
  double covered_per_char = 0.0;
  double min_word_frequency = 0.0;
  double words_per_char = 0.0;
  double longest_word = 0.0;
  double mean_pair_frequency = 0.0;
};

// Answers a window's frequency; 0 or less means no word.
using TkxWordFrequencyOf = std::function<std::int32_t(const std::u16string& window)>;

// frequency_of is called once per window, in order of the window's last
// character, longest window first. Totals and the pair sum are kept in 64
// bits and saturated to the 32-bit range, so large frequencies neither wrap
// nor reorder the segmentation.
TkxWordFrequencyEvidence build_word_frequency_evidence(std::u16string_view text,
                                                       const TkxWordFrequencyOf& frequency_of);

}  // namespace kx
