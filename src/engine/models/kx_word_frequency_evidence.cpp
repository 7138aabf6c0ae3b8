/*
 * Finds the best split of a text into known words by dynamic programming over character positions,
 * then turns the state at the last position into per-character values. Each position starts as a
 * copy of the one before, leaving its character uncovered, and changes only for a word ending
 * there with a strictly greater total. The pair sum and longest word come from all windows, used
 * in the split or not.
 */
#include "engine/models/kx_word_frequency_evidence.h"

#include <algorithm>
#include <vector>

#include "common/kx_int_math.h"
#include "common/kx_surrogates.h"

namespace kx {

TkxWordFrequencyEvidence build_word_frequency_evidence(std::u16string_view text,
                                                       const TkxWordFrequencyOf& frequency_of) {
  TkxWordFrequencyEvidence result;
  if (text.empty() || !frequency_of) return result;
  // starts[i] is where character i begins; starts[n] is the end of the text.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    i += char_units_at(text, i);
  }
  const std::size_t n = starts.size();
  starts.push_back(text.size());

  std::vector<std::int64_t> best(n + 1, 0), covered(n + 1, 0), words(n + 1, 0), least(n + 1, 0);
  std::int64_t pair_sum = 0;
  std::int64_t longest = 0;
  for (std::size_t p = 1; p <= n; ++p) {
    best[p] = best[p - 1];
    covered[p] = covered[p - 1];
    words[p] = words[p - 1];
    least[p] = least[p - 1];
    for (std::size_t len = std::min<std::size_t>(p, 4); len >= 2; --len) {
      const std::size_t from = starts[p - len];
      const std::u16string window(text.substr(from, starts[p] - from));
      const std::int64_t f = std::max<std::int32_t>(frequency_of(window), 0);
      if (len == 2) pair_sum = saturate_int32(pair_sum + f);
      if (f > 0 && longest <= static_cast<std::int64_t>(len)) longest = static_cast<std::int64_t>(len);
      // With ab and cd at 5 and abcd at 3, abcd first gives 3 x 4 = 12, then cd gives 10 + 10 = 20
      // and replaces it.
      const std::int64_t total = saturate_int32(best[p - len] + f * static_cast<std::int64_t>(len));
      if (f > 0 && total > best[p]) {
        best[p] = total;
        covered[p] = covered[p - len] + static_cast<std::int64_t>(len);
        words[p] = words[p - len] + 1;
        // Without an earlier word least[p - len] is 0, which would win the minimum.
        least[p] = words[p - len] > 0 ? std::min(least[p - len], f) : f;
      }
    }
  }
  const double chars = static_cast<double>(n);
  result.score_per_char = static_cast<double>(best[n]) / chars;
  result.covered_per_char = static_cast<double>(covered[n]) / chars;
  result.min_word_frequency = static_cast<double>(least[n]);
  result.words_per_char = static_cast<double>(words[n]) / chars;
  result.longest_word = static_cast<double>(longest);
  result.mean_pair_frequency = static_cast<double>(pair_sum) / (n >= 2 ? static_cast<double>(n - 1) : 1.0);
  return result;
}

}  // namespace kx
