// Cost of the English-word facts per keystroke: the engine classifies the
// composition again after every key, so each prefix of a word is classified
// in turn; plus the word-list lookups on their own.
#include <benchmark/benchmark.h>

#include <string>

#include "input/kx_english_input.h"

namespace {

void BM_ClassifyPrefixes(benchmark::State& state) {
  const std::u16string words[] = {u"international", u"zhonghuarenmin", u"hopping", u"flimbering"};
  for (auto _ : state) {
    for (const auto& w : words) {
      for (std::size_t len = 1; len <= w.size(); ++len) {
        benchmark::DoNotOptimize(kx::classify_english_word(std::u16string_view(w).substr(0, len)));
      }
    }
  }
}
BENCHMARK(BM_ClassifyPrefixes);

void BM_ClassifyLongest(benchmark::State& state) {
  const std::u16string text = u"zhongguozhongguozhongguozhongguo";  // 32 letters
  for (auto _ : state) benchmark::DoNotOptimize(kx::classify_english_word(text));
}
BENCHMARK(BM_ClassifyLongest);

void BM_WordClassWithMorphology(benchmark::State& state) {
  const std::u16string words[] = {u"hello", u"hopped", u"fantasies", u"taped", u"qxzv"};
  for (auto _ : state) {
    for (const auto& w : words) benchmark::DoNotOptimize(kx::english_word_class_with_morphology(w));
  }
}
BENCHMARK(BM_WordClassWithMorphology);

}  // namespace
