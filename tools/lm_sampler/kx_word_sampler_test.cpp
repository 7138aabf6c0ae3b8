/*
 * Checks the sampler against a six-word trigram model whose probabilities can be worked out by
 * hand. scanned_lists builds successor lists from that model the way a caller would, by scanning
 * and then weighing, and the tests take them in turn: the lists themselves, the frequencies of
 * single draws, then whole sentences. All seeds are fixed, so a run repeats exactly.
 */
#include "kx_word_sampler.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <tuple>

namespace kx {
namespace {

// A small back-off trigram over six words, normalised in every state: the
// bigrams and trigrams it lists, the back-off of the rest.
class TFakeTrigram {
 public:
  // The last two words, with v the latest; -1 marks a place not yet filled.
  struct State {
    int u = -1;
    int v = -1;
  };

  TFakeTrigram() {
    m_bigram[{0, 1}] = 0.5;
    m_bigram[{0, 3}] = 0.2;
    m_bigram[{1, 0}] = 0.4;
    m_bigram[{2, 0}] = 0.6;
    m_bigram[{2, 5}] = 0.1;
    // Trigrams only where the bigram is listed, as a back-off model holds them.
    m_trigram[{2, 0, 1}] = 0.1;
    // Far above the bigram's 0.2 for the same pair, so a sampler that ignored the older word would
    // miss the expected frequencies.
    m_trigram[{2, 0, 3}] = 0.7;
    m_trigram[{1, 0, 1}] = 0.8;
    // Both tables are computed from the maps, so they must be filled after the last map entry is
    // set. Draws then cost an array lookup instead of a walk through the maps.
    for (int v = 0; v < 6; ++v)
      for (int w = 0; w < 6; ++w) m_pair[v][w] = bigram(v, w);
    for (int u = 0; u < 6; ++u)
      for (int v = 0; v < 6; ++v)
        for (int w = 0; w < 6; ++w) m_full[u][v][w] = in_full_state(u, v, w);
  }

  const State& begin_state() const { return m_begin; }

  // The number of known words picks the order: none gives the unigram, one the bigram, two the
  // trigram. out must not be the same object as s, because s is read after out is written.
  double probability(const State& s, std::uint32_t w, State& out) const {
    out = {s.v, static_cast<int>(w)};
    if (s.v < 0) return k_unigram[w];
    if (s.u < 0) return m_pair[s.v][w];
    return m_full[s.u][s.v][w];
  }

  // A listed trigram is returned as it stands; a history without trigrams falls through to the
  // plain bigram.
  double in_full_state(int u, int v, int w) const {
    auto t = m_trigram.find({u, v, w});
    if (t != m_trigram.end()) return t->second;
    double listed = 0, listed_lower = 0;
    for (const auto& [k, p] : m_trigram)
      if (std::get<0>(k) == u && std::get<1>(k) == v) listed += p, listed_lower += bigram(v, std::get<2>(k));
    // Shares what the listed trigrams leave among the other words in proportion to their bigrams.
    // After 2 0 the trigrams take 0.8 and their bigrams 0.7, so the factor is 0.2 / 0.3, and word
    // 0 gets 0.667 * 0.143, about 0.095.
    if (listed > 0) return (1 - listed) / (1 - listed_lower) * bigram(v, w);
    return bigram(v, w);
  }

  // The model's bigram probability, back-off included.
  double bigram(int v, int w) const {
    auto b = m_bigram.find({v, w});
    if (b != m_bigram.end()) return b->second;
    double listed = 0, listed_unigram = 0;
    for (const auto& [k, p] : m_bigram)
      if (k.first == v) listed += p, listed_unigram += k_unigram[static_cast<std::size_t>(k.second)];
    // After word 0 the listed bigrams take 0.7 and their unigrams 0.37, so the factor is 0.3 /
    // 0.63, about 0.476, and word 0 itself gets about 0.143. With nothing listed the factor is 1
    // and the unigram remains.
    return (1 - listed) / (1 - listed_unigram) * k_unigram[static_cast<std::size_t>(w)];
  }

  static constexpr std::array<double, 6> k_unigram = {0.3, 0.25, 0.2, 0.12, 0.08, 0.05};

 private:
  State m_begin;
  std::map<std::pair<int, int>, double> m_bigram;
  std::map<std::tuple<int, int, int>, double> m_trigram;
  double m_pair[6][6] = {};
  double m_full[6][6][6] = {};
};

TkxSamplerVocabulary fake_vocabulary() {
  TkxSamplerVocabulary v;
  v.unigram.assign(TFakeTrigram::k_unigram.begin(), TFakeTrigram::k_unigram.end());
  // Mixed lengths let a sentence step over its target or end early at the maximum.
  v.chars = {1, 2, 1, 3, 2, 1};
  return v;
}

// Every word's successor list, found by scanning the vocabulary.
std::vector<TkxSuccessorList> scanned_lists(const TFakeTrigram& model, const TkxSamplerVocabulary& vocabulary) {
  std::vector<TkxSuccessorList> lists(vocabulary.unigram.size());
  const auto rarest = rarest_first(vocabulary);
  for (std::uint32_t v = 0; v < lists.size(); ++v) {
    TFakeTrigram::State after;
    // Called for the state it writes, not its result: starting from the empty history, after holds
    // v alone, so the lists are weighed with bigram probabilities.
    model.probability(model.begin_state(), v, after);
    lists[v] = weigh_successors(model, after, scan_successors(model, after, vocabulary), vocabulary, rarest);
  }
  return lists;
}

TEST(WordSampler, ScanListsTheWordsWithABigramAndTheBackoffCarriesTheRest) {
  const TFakeTrigram model;
  const TkxSamplerVocabulary vocabulary = fake_vocabulary();
  const auto lists = scanned_lists(model, vocabulary);
  // These are the bigrams set in the constructor. Words 3 to 5 have none, so every ratio to the
  // unigram is 1 and the scan lists nothing.
  const std::vector<std::vector<std::uint32_t>> expected = {{1, 3}, {0}, {0, 5}, {}, {}, {}};
  for (std::uint32_t v = 0; v < lists.size(); ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(lists[v].words, expected[v]);
    // Listed and unlisted words together are the whole distribution after v.
    const double listed = lists[v].words.empty() ? 0 : lists[v].cumulative.back();
    // After word 0, 0.7 is listed and the rest is 0.476 * 0.63 = 0.3. An empty list has back-off 1
    // and no unigram mass, so its rest alone is 1.
    EXPECT_NEAR(listed + lists[v].rest(), 1.0, 1e-12);
  }
}

TEST(WordSampler, NextWordFollowsTheModelInTheFullState) {
  const TFakeTrigram model;
  const TkxSamplerVocabulary vocabulary = fake_vocabulary();
  const auto lists = scanned_lists(model, vocabulary);
  struct TCase {
    const char* name;
    // 64 exceeds any list here and forces the word-by-word path; 0 sends every non-empty list to
    // resampling. An empty list goes to the unigram before this limit is looked at.
    std::size_t exact_limit;
    int proposals;
    TFakeTrigram::State state;
  };
  // The weighed list and the resampled one; histories with trigrams (2 0,
  // 1 0), with a bigram list but no trigram (3 2), with nothing listed (0 4).
  const TCase cases[] = {
      {"weighed", 64, 1, {2, 0}},   {"weighed", 64, 1, {1, 0}},   {"weighed", 64, 1, {3, 2}},
      {"weighed", 64, 1, {0, 4}},   {"resampled", 0, 64, {2, 0}}, {"resampled", 0, 64, {1, 0}},
      {"resampled", 0, 64, {3, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(c.state.u) + " " + std::to_string(c.state.v));
    TkxSamplerOptions options;
    options.exact_limit = c.exact_limit;
    options.proposals = c.proposals;
    const TkxWordSampler<TFakeTrigram> sampler(model, vocabulary, lists, options);
    TkxSampleRandom rng(7);
    constexpr int draws = 50000;
    std::array<int, 6> seen{};
    for (int i = 0; i < draws; ++i) ++seen[sampler.next_word(c.state, static_cast<std::uint32_t>(c.state.v), rng)];
    for (std::uint32_t w = 0; w < 6; ++w) {
      TFakeTrigram::State out;
      // At 50000 draws the standard error is at most about 0.0022, so 0.01 leaves over four of
      // them. In the resampled cases the margin also has to absorb the bias of taking only 64
      // proposals.
      EXPECT_NEAR(seen[w] / static_cast<double>(draws), model.probability(c.state, w, out), 0.01) << "word " << w;
    }
  }
}

TEST(WordSampler, SentencesRepeatForTheirSeedAndKeepTheirLength) {
  const TFakeTrigram model;
  const TkxSamplerVocabulary vocabulary = fake_vocabulary();
  const auto lists = scanned_lists(model, vocabulary);
  TkxSamplerOptions options;
  options.min_chars = 2;
  options.max_chars = 6;
  const TkxWordSampler<TFakeTrigram> sampler(model, vocabulary, lists, options);
  const TkxWordSampler<TFakeTrigram> again(model, vocabulary, lists, options);
  // The samplers above hold their own copy of the options, so only the one built next sees this
  // seed.
  options.seed = 45;
  const TkxWordSampler<TFakeTrigram> other(model, vocabulary, lists, options);
  int differ = 0;
  std::set<int> lengths;
  // Sentences drawn in another order are the same: each has its own generator.
  for (std::uint64_t i = 300; i-- > 0;) {
    const auto words = sampler.sentence(i);
    EXPECT_EQ(words, again.sentence(i)) << i;
    differ += words != other.sentence(i);
    int chars = 0;
    for (auto w : words) chars += vocabulary.chars[w];
    // No word has more than 3 characters, so only a sentence of at least 4 can overrun 6, and
    // ending it there still satisfies the minimum.
    EXPECT_GE(chars, 2) << i;
    EXPECT_LE(chars, 6) << i;
    lengths.insert(chars);
  }
  // Short sentences over six words can coincide under different seeds, so a large majority is
  // asked for, not all 300.
  EXPECT_GT(differ, 200);
  // Every permitted length must turn up, which a target stuck at one value would fail.
  EXPECT_EQ(lengths, (std::set<int>{2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace kx
