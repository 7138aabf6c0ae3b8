#pragma once
// Character n-gram model (orders 1 to 4) estimated from weighted texts, each
// text a sentence: three U+0002 start tokens, its characters, one U+0003 end
// token. Probabilities are discounted absolutely and backed off to the lower
// order (the ARPA convention); rows carry round(log10 x 1000) of the
// probability and of the back-off weight.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kx {

inline constexpr char16_t k_char_lm_start = u'\u0002';
inline constexpr char16_t k_char_lm_end = u'\u0003';

struct TkxCharNgramRow {
  std::u16string ngram;
  std::int32_t score = 0;
  std::int32_t backoff = 0;
};

struct TkxCharNgramOptions {
  // An n-gram of order 2, 3 or 4 is kept only with at least this count.
  double min_count[5] = {0, 0, 3, 6, 12};
  double discount = 0.5;
};

class TkxCharNgramModel {
 public:
  // Texts of one UTF-16 unit per character (BMP Han), counts > 0.
  void add_text(std::u16string_view text, double count);
  // The rows of the pruned model, sorted by ngram.
  std::vector<TkxCharNgramRow> build(const TkxCharNgramOptions& options) const;

 private:
  std::unordered_map<std::u16string, double> m_counts[5];
};

// Scores a text the way the store's sentence mode does, from rows (sum of
// position scores divided by positions, rounded down); -30000 per unknown
// position. Used by the builder's checks.
std::int32_t char_lm_sentence_score(const std::unordered_map<std::u16string, TkxCharNgramRow>& rows,
                                    std::u16string_view text);

}  // namespace kx
