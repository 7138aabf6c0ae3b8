#pragma once
// Character n-gram model (orders 1 to 4) estimated from weighted counts of
// running text. A whole text is a sentence: three U+0002 start tokens, its
// characters, one U+0003 end token. A span is a piece of running text: its
// context characters are only history, and the n-grams ending on its counted
// characters are counted, so that word pairs and triples cut from a corpus
// give the n-grams inside a word and across the boundaries between words
// exactly once per occurrence.
//
// The estimate is interpolated modified Kneser-Ney (three discounts per order
// from the count-of-counts, continuation counts below the top order except
// after start tokens), pruned by raw count and turned into a back-off model
// whose weights renormalise what is left (the ARPA convention). Rows carry
// round(log10 x 1000) of the probability and of the back-off weight. The older
// estimate (absolute discounting of raw counts) stays for comparison.
#include <cstdint>
#include <string>
#include <string_view>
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

enum class TkxCharLmEstimate { kneser_ney, absolute_discount };

// How Kneser-Ney's lower orders count the occurrences of an n-gram that
// starts where a span's context starts (a word pair's first word, a
// dictionary word), which show no left neighbour: as one neighbour at most
// (`neighbour`), or at the rate the continuations of the same history turned
// occurrences into neighbours where theirs were seen, for trigrams alone or
// for bigrams and trigrams.
enum class TkxSpanStartCounts { neighbour, trigrams, bigrams_and_trigrams };

struct TkxCharNgramOptions {
  // An n-gram of order 2, 3 or 4 is kept only with at least this raw count.
  double min_count[5] = {0, 0, 6, 12, 24};
  TkxCharLmEstimate estimate = TkxCharLmEstimate::kneser_ney;
  // The discount of the absolute-discounting estimate.
  double discount = 0.5;
  TkxSpanStartCounts span_starts = TkxSpanStartCounts::neighbour;
};

class TkxCharNgramModel {
 public:
  // Texts of one UTF-16 unit per character (BMP Han), counts > 0.
  void add_text(std::u16string_view text, double count);
  // Counts the n-grams that end on a character of `counted`, with up to
  // three characters of `context` before it as history. An n-gram is counted
  // only when it starts before context position `start_before` (npos: any).
  // The context may hold start tokens, `counted` may end with the end token.
  void add_span(std::u16string_view context, std::u16string_view counted, double count,
                std::size_t start_before = std::u16string_view::npos);
  // Sum of all counted positions' counts.
  double total_count() const;
  // The raw count of one n-gram of 1 to 4 units.
  double count(std::u16string_view ngram) const;
  // The rows of the pruned model, sorted by ngram.
  std::vector<TkxCharNgramRow> build(const TkxCharNgramOptions& options) const;

 private:
  // Keys pack the order's UTF-16 units, first unit highest.
  std::unordered_map<std::uint64_t, double> m_counts[5];
};

// Scores a text the way the store's sentence mode does, from rows (sum of
// position scores divided by positions, rounded down); -30000 per unknown
// position. Used by the builder's checks.
std::int32_t char_lm_sentence_score(const std::unordered_map<std::u16string, TkxCharNgramRow>& rows,
                                    std::u16string_view text);

// Perplexity per position (characters and the end token) of sentences scored
// like the store's sentence mode, from the rows of a model.
struct TkxPerplexity {
  double perplexity = 0;
  std::int64_t positions = 0;
  std::int64_t unknown_characters = 0;
};
TkxPerplexity char_lm_perplexity(const std::vector<TkxCharNgramRow>& rows,
                                 const std::vector<std::u16string>& sentences);

}  // namespace kx
