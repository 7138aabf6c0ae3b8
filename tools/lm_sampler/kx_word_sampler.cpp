/*
 * Holds the parts of the sampler that need no model: a generator per sentence, unigram draws and
 * the rarity order. unigram_cumulative prepares the sums that draw_unigram searches, so both index
 * by word id.
 */
#include "kx_word_sampler.h"

namespace kx {

TkxSampleRandom sentence_random(std::uint64_t seed, std::uint64_t index) {
  // Two rounds of the generator over (seed, index), so that neighbouring
  // sentences start from unrelated states.
  TkxSampleRandom mix(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
  const std::uint64_t a = mix.next();
  TkxSampleRandom mix2(a ^ (index * 0xD1B54A32D192ED03ull));
  return TkxSampleRandom(mix2.next());
}

std::vector<double> unigram_cumulative(const TkxSamplerVocabulary& vocabulary) {
  std::vector<double> out;
  out.reserve(vocabulary.unigram.size());
  double sum = 0;
  for (double p : vocabulary.unigram) {
    // A word without positive probability adds nothing but keeps its entry, so positions remain
    // word ids.
    sum += p > 0 ? p : 0;
    out.push_back(sum);
  }
  return out;
}

std::uint32_t draw_unigram(const std::vector<double>& cumulative, TkxSampleRandom& rng) {
  // Needs a non-empty vector. With sums 0.3, 0.55, 1.0, an x of 0.3 picks word 1: the first sum
  // above x wins, which also passes over zero-probability words.
  const double x = rng.uniform() * cumulative.back();
  auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
  if (it == cumulative.end()) --it;
  return static_cast<std::uint32_t>(it - cumulative.begin());
}

std::vector<std::uint32_t> rarest_first(const TkxSamplerVocabulary& vocabulary) {
  std::vector<std::uint32_t> order(vocabulary.unigram.size());
  for (std::uint32_t w = 0; w < order.size(); ++w) order[w] = w;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return vocabulary.unigram[a] < vocabulary.unigram[b]; });
  return order;
}

}  // namespace kx
