#pragma once
// Seeded pseudo-sentences drawn from a back-off word n-gram model that is
// known only through its scores: the probability of a word in a state (the
// history the model keeps), the unigram probabilities of its vocabulary, and
// for a word the successors worth naming (those the model holds a bigram for,
// as far as a listing or a scan of the vocabulary finds them).
//
// The next word after a state whose last word is v:
// - v's successor list names words whose probability after v is the model's
//   own; every other word w is the back-off's, c(v) * unigram(w), one constant
//   c(v) for all of them. A back-off model holds no trigram (u, v, w) without
//   the bigram (v, w), so in the full state too every unlisted word has the
//   unigram's share of what the listed words leave.
// - A short list is weighed in the full state word by word; the unlisted rest
//   weighs c * (1 - the list's unigram mass), c found by scoring one unlisted
//   word drawn from the unigram, which is the word taken when the rest wins.
// - A long list (a frequent v has tens of thousands of successors) would cost
//   a score per listed word at every step. There the word comes from the
//   distribution after v alone (the list's probabilities and the back-off,
//   worked out once), as K proposals, one of which is taken in proportion to
//   its probability in the full state over its proposal probability
//   (sampling-importance-resampling: the draw tends to the full state's
//   distribution as K grows, and the proposal is close to it already).
// - The first word, and a word after a v with nothing listed, comes from the
//   unigram.
// A sentence draws a target length of min_chars to max_chars characters and
// takes words until it has that many; a word that would carry it past
// max_chars ends it before that word. Sentence i draws from a generator seeded
// by (seed, i) alone, so the first N sentences do not depend on how many
// follow, nor on how many threads drew them.
//
// The model type M provides:
//   using State = ...;
//   const State& begin_state() const;
//   double probability(const State& s, std::uint32_t word, State& out) const;  // P(word | s), 0..1
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <vector>

namespace kx {

// splitmix64: a small generator whose output is the same on every machine.
class TkxSampleRandom {
 public:
  explicit TkxSampleRandom(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // In [0, 1), 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // In [lo, hi].
  int between(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }

 private:
  std::uint64_t m_state;
};

// The generator of sentence `index` under `seed`.
TkxSampleRandom sentence_random(std::uint64_t seed, std::uint64_t index);

struct TkxSamplerVocabulary {
  std::vector<double> unigram;  // by word id, summing to 1
  std::vector<int> chars;       // characters of each word
};

// The words listed after one word v, with their probabilities after v alone.
struct TkxSuccessorList {
  std::vector<std::uint32_t> words;  // ascending
  std::vector<double> probability;   // P(word | v), in words' order
  std::vector<double> cumulative;    // running sums of probability
  double unigram_mass = 0;           // the listed words' unigram probabilities summed
  double backoff = 0;                // c(v): P(w | v) / unigram(w) of an unlisted word
  // The weight of the unlisted rest after v alone: backoff * (1 - unigram_mass).
  double rest() const { return backoff * std::max(0.0, 1.0 - unigram_mass); }
  bool holds(std::uint32_t w) const { return std::binary_search(words.begin(), words.end(), w); }
};

struct TkxSamplerOptions {
  std::uint64_t seed = 44;
  int min_chars = 2;
  int max_chars = 24;
  int max_words = 60;
  // Lists up to this long are weighed in the full state word by word.
  std::size_t exact_limit = 64;
  // Proposals of a longer list's draw.
  int proposals = 64;
};

// Running sums of the unigram, for draws.
std::vector<double> unigram_cumulative(const TkxSamplerVocabulary& vocabulary);
// A word drawn from the unigram.
std::uint32_t draw_unigram(const std::vector<double>& cumulative, TkxSampleRandom& rng);

// The words whose probability after a state differs from the back-off's
// share of the unigram: the ratio P(w | s) / unigram(w) that most words have
// is the back-off (compared in log10 to 1e-4), the others are listed.
template <typename M>
std::vector<std::uint32_t> scan_successors(const M& model, const typename M::State& after,
                                           const TkxSamplerVocabulary& vocabulary) {
  const std::size_t n = vocabulary.unigram.size();
  std::vector<long> ratio(n, 0);
  std::unordered_map<long, std::size_t> seen;
  typename M::State out;
  for (std::uint32_t w = 0; w < n; ++w) {
    const double p = model.probability(after, w, out);
    const double u = vocabulary.unigram[w];
    ratio[w] = p > 0 && u > 0 ? std::lround(std::log10(p / u) * 1e4) : std::numeric_limits<long>::min();
    ++seen[ratio[w]];
  }
  long common = 0;
  std::size_t most = 0;
  for (const auto& [r, count] : seen)
    if (count > most || (count == most && r < common)) common = r, most = count;
  std::vector<std::uint32_t> listed;
  for (std::uint32_t w = 0; w < n; ++w)
    if (std::labs(ratio[w] - common) > 10) listed.push_back(w);
  return listed;
}

// The words from rarest to most frequent (ties by id), where the back-off
// of a successor list is read.
std::vector<std::uint32_t> rarest_first(const TkxSamplerVocabulary& vocabulary);

// The successor list of the given words after a state: their probabilities,
// and the back-off read off the rarest word the list does not hold (`rarest`:
// rarest_first of the vocabulary).
template <typename M>
TkxSuccessorList weigh_successors(const M& model, const typename M::State& after, std::vector<std::uint32_t> words,
                                  const TkxSamplerVocabulary& vocabulary, const std::vector<std::uint32_t>& rarest) {
  TkxSuccessorList list;
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  typename M::State out;
  double sum = 0;
  for (std::uint32_t w : words) {
    const double p = model.probability(after, w, out);
    list.words.push_back(w);
    list.probability.push_back(p);
    sum += p;
    list.cumulative.push_back(sum);
    list.unigram_mass += vocabulary.unigram[w];
  }
  for (std::uint32_t w : rarest) {
    if (vocabulary.unigram[w] <= 0 || list.holds(w)) continue;
    list.backoff = model.probability(after, w, out) / vocabulary.unigram[w];
    break;
  }
  return list;
}

inline constexpr std::uint32_t k_no_word = 0xFFFFFFFFu;

template <typename M>
class TkxWordSampler {
 public:
  using State = typename M::State;

  // `lists` by word id (an empty list: nothing named after that word).
  TkxWordSampler(const M& model, const TkxSamplerVocabulary& vocabulary, const std::vector<TkxSuccessorList>& lists,
                 TkxSamplerOptions options)
      : m_model(model),
        m_vocabulary(vocabulary),
        m_lists(lists),
        m_options(options),
        m_cumulative(unigram_cumulative(vocabulary)) {}

  // The words of sentence `index`.
  std::vector<std::uint32_t> sentence(std::uint64_t index) const {
    TkxSampleRandom rng = sentence_random(m_options.seed, index);
    const int target = rng.between(m_options.min_chars, m_options.max_chars);
    std::vector<std::uint32_t> words;
    State state = m_model.begin_state();
    State next;
    int chars = 0;
    std::uint32_t previous = k_no_word;
    for (int draws = 0;
         chars < target && draws < 4 * m_options.max_words && static_cast<int>(words.size()) < m_options.max_words;
         ++draws) {
      const std::uint32_t w = next_word(state, previous, rng);
      if (chars + m_vocabulary.chars[w] > m_options.max_chars) {
        if (chars >= m_options.min_chars) break;
        continue;
      }
      m_model.probability(state, w, next);
      state = next;
      words.push_back(w);
      chars += m_vocabulary.chars[w];
      previous = w;
    }
    return words;
  }

  // The word after `state`, whose last word is `previous` (k_no_word at the start).
  std::uint32_t next_word(const State& state, std::uint32_t previous, TkxSampleRandom& rng) const {
    if (previous == k_no_word || previous >= m_lists.size() || m_lists[previous].words.empty())
      return draw_unigram(m_cumulative, rng);
    const TkxSuccessorList& list = m_lists[previous];
    if (list.words.size() <= m_options.exact_limit) return weighed_word(state, list, rng);
    return resampled_word(state, list, rng);
  }

 private:
  // A word of the unigram that the list does not hold; k_no_word when the
  // list holds (nearly) all of the unigram.
  std::uint32_t draw_unlisted(const TkxSuccessorList& list, TkxSampleRandom& rng) const {
    if (list.unigram_mass >= 1.0 - 1e-9) return k_no_word;
    for (int tries = 0; tries < 1000000; ++tries) {
      const std::uint32_t w = draw_unigram(m_cumulative, rng);
      if (!list.holds(w)) return w;
    }
    return k_no_word;
  }

  std::uint32_t weighed_word(const State& state, const TkxSuccessorList& list, TkxSampleRandom& rng) const {
    State out;
    std::vector<double> running;
    running.reserve(list.words.size() + 1);
    double sum = 0;
    for (std::uint32_t w : list.words) {
      sum += m_model.probability(state, w, out);
      running.push_back(sum);
    }
    const std::uint32_t rest = draw_unlisted(list, rng);
    if (rest != k_no_word) {
      const double c = m_model.probability(state, rest, out) / m_vocabulary.unigram[rest];
      sum += c * std::max(0.0, 1.0 - list.unigram_mass);
    }
    if (!(sum > 0)) return rest != k_no_word ? rest : list.words.front();
    const double x = rng.uniform() * sum;
    const auto it = std::upper_bound(running.begin(), running.end(), x);
    if (it == running.end()) return rest != k_no_word ? rest : list.words.back();
    return list.words[static_cast<std::size_t>(it - running.begin())];
  }

  // One proposal from the distribution after the list's word alone, and its
  // probability there (unnormalised, as the list's weights are).
  std::uint32_t propose(const TkxSuccessorList& list, TkxSampleRandom& rng, double& weight) const {
    const double listed = list.cumulative.back();
    const double rest = list.rest();
    const double x = rng.uniform() * (listed + rest);
    if (x < listed || rest <= 0) {
      auto it = std::upper_bound(list.cumulative.begin(), list.cumulative.end(), x);
      if (it == list.cumulative.end()) --it;
      const std::size_t i = static_cast<std::size_t>(it - list.cumulative.begin());
      weight = list.probability[i];
      return list.words[i];
    }
    const std::uint32_t w = draw_unlisted(list, rng);
    if (w == k_no_word) {
      weight = list.probability.front();
      return list.words.front();
    }
    weight = list.backoff * m_vocabulary.unigram[w];
    return w;
  }

  std::uint32_t resampled_word(const State& state, const TkxSuccessorList& list, TkxSampleRandom& rng) const {
    State out;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(m_options.proposals));
    std::vector<double> running(words.size());
    double sum = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
      double q = 0;
      words[k] = propose(list, rng, q);
      if (q > 0) sum += m_model.probability(state, words[k], out) / q;
      running[k] = sum;
    }
    if (!(sum > 0)) return words.front();
    const auto it = std::upper_bound(running.begin(), running.end(), rng.uniform() * sum);
    return it == running.end() ? words.back() : words[static_cast<std::size_t>(it - running.begin())];
  }

  const M& m_model;
  const TkxSamplerVocabulary& m_vocabulary;
  const std::vector<TkxSuccessorList>& m_lists;
  TkxSamplerOptions m_options;
  std::vector<double> m_cumulative;
};

}  // namespace kx
