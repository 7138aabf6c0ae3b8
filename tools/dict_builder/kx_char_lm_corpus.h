#pragma once
// What the character models are counted from: running text as clauses (each
// a sentence of its own), running text cut into word pairs and triples with
// their counts (a corpus's word bigram counts, or the expected counts of a
// word trigram model), and the dictionary's words with their weights. "<s>" as a first word marks a sentence start, "</s>" as a
// last word a sentence end. Every n-gram of the running text is counted once,
// on the word where it ends (for the reverse model: where it begins).
#include <string>
#include <string_view>
#include <vector>

#include "kx_char_ngram.h"
#include "kx_dict_assembly.h"
#include "kx_path_tables.h"

namespace kx {

inline constexpr std::u16string_view k_sentence_start_word = u"<s>";
inline constexpr std::u16string_view k_sentence_end_word = u"</s>";

struct TkxWordTriple {
  std::u16string first;  // "<s>" at a sentence start
  std::u16string second;
  std::u16string third;  // "</s>" at a sentence end
  double count = 0;
};

// "first<TAB>second<TAB>third<TAB>count" lines.
std::vector<TkxWordTriple> read_word_triples(std::string_view bytes);

struct TkxCharLmCorpus {
  // Clauses of running text, each counted whole as a sentence (start tokens
  // before it, the end token after it), at its count.
  std::vector<TkxCorpusText> clauses;
  // Pieces of running text without sentence marks (pseudo-text of a model
  // that has none): only the n-grams inside each piece, at its count.
  std::vector<TkxCorpusText> spans;
  // Word pairs of a corpus that marks only sentence starts: every word
  // occurrence is the second word of one pair.
  std::vector<TkxWordPair> corpus_pairs;
  // Pairs and triples of a model that marks starts and ends.
  std::vector<TkxWordPair> model_pairs;
  std::vector<TkxWordTriple> model_triples;
  // Dictionary words: only the n-grams inside them, their counts scaled so
  // that they hold `word_share` of the running text's count.
  std::vector<TkxCorpusText> words;
  double word_share = 0.1;
};

// The sentence ends a pair list without "</s>" implies: a word seen more
// often than it is followed by another ends a sentence the difference.
std::vector<TkxWordPair> implied_sentence_ends(const std::vector<TkxWordPair>& pairs);

// Counts the corpus into a model, forward or over reversed texts; words that
// are not BMP Han (other than the sentence marks) leave their pair out.
TkxCharNgramModel count_char_lm_corpus(const TkxCharLmCorpus& corpus, bool reverse);

// The corpus with every word passed through `convert` (the marks kept).
template <typename Convert>
TkxCharLmCorpus convert_char_lm_corpus(const TkxCharLmCorpus& c, Convert convert) {
  auto word = [&](const std::u16string& w) {
    return w == k_sentence_start_word || w == k_sentence_end_word ? w : convert(w);
  };
  TkxCharLmCorpus out;
  out.word_share = c.word_share;
  for (const auto& t : c.clauses) out.clauses.push_back({convert(t.text), t.count});
  for (const auto& t : c.spans) out.spans.push_back({convert(t.text), t.count});
  for (const auto& p : c.corpus_pairs) out.corpus_pairs.push_back({word(p.first), word(p.second), p.count});
  for (const auto& p : c.model_pairs) out.model_pairs.push_back({word(p.first), word(p.second), p.count});
  for (const auto& t : c.model_triples)
    out.model_triples.push_back({word(t.first), word(t.second), word(t.third), t.count});
  for (const auto& w : c.words) out.words.push_back({convert(w.text), w.count});
  return out;
}

// Han sentences of a held-out text file, one per line (other lines skipped).
std::vector<std::u16string> read_held_out_sentences(std::string_view bytes);

// The training clauses of a clause file, lines "split<TAB>document<TAB>clause":
// the BMP Han clauses of split "train" whose document is real text, each at
// `count`, and the BMP Han clauses of split "valid" as held-out sentences.
// Pseudo-text (documents "pseudo-...") is left out unless `pseudo_count` is
// above 0; then its training clauses are spans at that count (the word
// models it is sampled from mark no sentences the clauses could keep).
struct TkxTrainingClauses {
  std::vector<TkxCorpusText> train;
  std::vector<TkxCorpusText> pseudo_spans;
  std::vector<std::u16string> valid;
  std::int64_t pseudo = 0;  // pseudo-text clauses left out
};
TkxTrainingClauses read_training_clauses(std::string_view bytes, double count, double pseudo_count = 0);

}  // namespace kx
