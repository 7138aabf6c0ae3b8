/*
 * Counts running text and dictionary words into a character n-gram model. The readers fill the
 * corpus lists, and count_char_lm_corpus adds them up, the dictionary words last because their
 * scale depends on the total reached before them. The reverse model uses the same helpers, with
 * characters and word order reversed and the sentence marks exchanged. A pair adds its second word
 * in the context of its first, and a triple adds only what reaches back into its first word.
 */
#include "kx_char_lm_corpus.h"

#include <cstdlib>
#include <unordered_map>

#include "common/kx_text.h"
#include "kx_builder_sources.h"

namespace kx {

namespace {

bool is_mark(std::u16string_view w) { return w == k_sentence_start_word || w == k_sentence_end_word; }

// A word of running text: a mark or BMP Han.
bool usable(std::u16string_view w) { return is_mark(w) || is_bmp_han(w); }

// The word as the reverse model sees it: characters reversed, a start
// becoming an end and an end a start.
std::u16string reversed(const std::u16string& w) {
  if (w == k_sentence_start_word) return std::u16string(k_sentence_end_word);
  if (w == k_sentence_end_word) return std::u16string(k_sentence_start_word);
  return std::u16string(w.rbegin(), w.rend());
}

// A start mark stands for three context tokens, an end mark for one counted token. The mapping
// keeps the letters of "<s>" and "</s>" out of the model.
const std::u16string k_start_context(3, k_char_lm_start);
const std::u16string k_end_tokens(1, k_char_lm_end);

const std::u16string& context_of(const std::u16string& w) { return w == k_sentence_start_word ? k_start_context : w; }
const std::u16string& counted_of(const std::u16string& w) { return w == k_sentence_end_word ? k_end_tokens : w; }

void add_pair(TkxCharNgramModel& model, const std::u16string& a, const std::u16string& b, double count) {
  // Nothing follows an end and nothing precedes a start, and neither has a token in that place.
  if (a == k_sentence_end_word || b == k_sentence_start_word) return;
  // An empty sentence has no characters to count.
  if (a == k_sentence_start_word && b == k_sentence_end_word) return;
  model.add_span(context_of(a), counted_of(b), count);
}

void add_triple(TkxCharNgramModel& model, const std::u16string& a, const std::u16string& b, const std::u16string& c,
                double count) {
  // A mark in the middle would join two sentences into one context.
  if (is_mark(b) || a == k_sentence_end_word || c == k_sentence_start_word) return;
  const std::u16string& head = context_of(a);
  // Only the n-grams that reach back into the first word: the shorter ones
  // are the pair (b, c)'s.
  model.add_span(head + b, counted_of(c), count, head.size());
}

}  // namespace

std::vector<TkxWordTriple> read_word_triples(std::string_view bytes) {
  std::vector<TkxWordTriple> triples;
  for (const std::string& line : split_utf8_lines(bytes)) {
    auto f = split_fields(line);
    if (f.size() < 4) continue;
    char* end = nullptr;
    double count = std::strtod(f[3].c_str(), &end);
    // end at the start of the field means no number was read. The negated comparison also rejects
    // NaN.
    if (end == f[3].c_str() || !(count > 0)) continue;
    triples.push_back({u16(f[0]), u16(f[1]), u16(f[2]), count});
  }
  return triples;
}

std::vector<TkxWordPair> implied_sentence_ends(const std::vector<TkxWordPair>& pairs) {
  std::unordered_map<std::u16string, double> seen, followed;
  std::vector<std::u16string> order;
  for (const auto& p : pairs) {
    // emplace succeeds only at the first sight of a word, so the result follows the input order
    // and not the hash order.
    if (seen.emplace(p.second, 0.0).second) order.push_back(p.second);
    seen[p.second] += p.count;
    followed[p.first] += p.count;
  }
  std::vector<TkxWordPair> ends;
  for (const auto& w : order) {
    // A word seen 10 times as second and 7 times as first ends 3 sentences. A word that is never
    // first gets 0 from followed[w].
    const double rest = seen[w] - followed[w];
    if (rest > 0.5) ends.push_back({w, std::u16string(k_sentence_end_word), rest});
  }
  return ends;
}

TkxCharNgramModel count_char_lm_corpus(const TkxCharLmCorpus& corpus, bool reverse) {
  TkxCharNgramModel model;
  auto pair = [&](const TkxWordPair& p) {
    if (!usable(p.first) || !usable(p.second)) return;
    if (reverse) {
      // The pair swaps places too: (AB, CD) becomes (DC, BA), and a word before an end mark
      // becomes a word after a start mark.
      add_pair(model, reversed(p.second), reversed(p.first), p.count);
    } else {
      add_pair(model, p.first, p.second, p.count);
    }
  };
  for (const auto& p : corpus.corpus_pairs) pair(p);
  // Only corpus_pairs need this; model_pairs carry their own end marks, and deriving more would
  // count those ends twice.
  for (const auto& p : implied_sentence_ends(corpus.corpus_pairs)) pair(p);
  for (const auto& p : corpus.model_pairs) pair(p);
  for (const auto& t : corpus.model_triples) {
    if (!usable(t.first) || !usable(t.second) || !usable(t.third)) continue;
    if (reverse) {
      add_triple(model, reversed(t.third), reversed(t.second), reversed(t.first), t.count);
    } else {
      add_triple(model, t.first, t.second, t.third, t.count);
    }
  }
  for (const auto& c : corpus.clauses) {
    if (!is_bmp_han(c.text) || !(c.count > 0)) continue;
    model.add_text(reverse ? std::u16string(c.text.rbegin(), c.text.rend()) : c.text, c.count);
  }
  for (const auto& c : corpus.spans) {
    if (!is_bmp_han(c.text) || !(c.count > 0)) continue;
    model.add_span(u"", reverse ? std::u16string(c.text.rbegin(), c.text.rend()) : c.text, c.count);
  }

  // Must be read before any dictionary word is added, or the words would raise their own target.
  double running = model.total_count();
  // Mass is count times length: a two-character word counted 5 times weighs 10. With a running
  // total of 1000, a share of 0.1 and a mass of 50 the scale is 2, which brings the words to 100.
  double word_mass = 0.0;
  for (const auto& w : corpus.words)
    if (is_bmp_han(w.text) && w.count > 0) word_mass += w.count * static_cast<double>(w.text.size());
  // Without running text the words are the whole model, at their own counts.
  const double scale = running > 0 && word_mass > 0 ? corpus.word_share * running / word_mass : 1.0;
  for (const auto& w : corpus.words) {
    if (!is_bmp_han(w.text) || !(w.count > 0)) continue;
    // The empty context keeps n-grams inside the word, so no word is taken for a sentence start.
    model.add_span(u"", reverse ? reversed(w.text) : w.text, w.count * scale);
  }
  return model;
}

std::vector<std::u16string> read_held_out_sentences(std::string_view bytes) {
  std::vector<std::u16string> out;
  for (const std::string& line : split_utf8_lines(bytes)) {
    std::u16string s = trim(u16(line));
    if (!s.empty() && is_bmp_han(s)) out.push_back(std::move(s));
  }
  return out;
}

TkxTrainingClauses read_training_clauses(std::string_view bytes, double count, double pseudo_count) {
  TkxTrainingClauses out;
  for (const std::string& line : split_utf8_lines(bytes)) {
    auto f = split_fields(line);
    // Exactly three fields: a further TAB inside the clause drops the line.
    if (f.size() != 3) continue;
    std::u16string clause = u16(f[2]);
    if (clause.empty() || !is_bmp_han(clause)) continue;
    if (f[0] == "valid") {
      out.valid.push_back(std::move(clause));
    } else if (f[0] == "train") {
      if (f[1].rfind("pseudo-", 0) == 0) {
        if (pseudo_count > 0) {
          out.pseudo_spans.push_back({std::move(clause), pseudo_count});
        } else {
          // Only pseudo-text is tallied; real clauses dropped because count is not above 0 leave
          // no trace.
          ++out.pseudo;
        }
      } else if (count > 0) {
        out.train.push_back({std::move(clause), count});
      }
    }
  }
  return out;
}

}  // namespace kx
