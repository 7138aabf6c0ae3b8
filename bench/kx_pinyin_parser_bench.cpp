// Parser cost per keystroke-sized input and for a long sentence-length
// composition, plus the syllable tests that callers run in tight loops.
#include <benchmark/benchmark.h>

#include <string>

#include "input/kx_fuzzy_pinyin.h"
#include "input/kx_pinyin_parser.h"

namespace {

// The parser and the text are built before the loop, so the time covers parse() alone and not the
// set-up.
void BM_ParseShort(benchmark::State& state) {
  const kx::TkxPinyinParser parser;
  const std::u16string text = u"nihao";
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(text));
}
BENCHMARK(BM_ParseShort);

void BM_ParseSentence(benchmark::State& state) {
  const kx::TkxPinyinParser parser;
  std::u16string text;
  // One copy is 24 units long and the copies are joined without a separator. An argument of 4
  // gives 96 units in which "guo" runs straight into the next "zhong".
  for (int i = 0; i < state.range(0); ++i) text += u"zhonghuarenmin'gongheguo";
  for (auto _ : state) benchmark::DoNotOptimize(parser.parse(text));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}
// The arguments are 1, 4, 16 and 64, so the inputs are 24 to 1,536 units long. The linear fit uses
// the length passed to SetComplexityN, not the repeat count.
BENCHMARK(BM_ParseSentence)->RangeMultiplier(4)->Range(1, 64)->Complexity(benchmark::oN);

void BM_IsPinyinSyllable(benchmark::State& state) {
  const std::u16string texts[] = {u"zhuang", u"xian", u"biang", u"r", u" Zhong "};
  for (auto _ : state) {
    for (const std::u16string& t : texts) benchmark::DoNotOptimize(kx::is_pinyin_syllable(t));
  }
}
BENCHMARK(BM_IsPinyinSyllable);

void BM_FuzzyQueryVariants(benchmark::State& state) {
  const kx::TkxFuzzyPinyinRules all{kx::TkxFuzzyPinyinRules::kAllMask};
  for (auto _ : state) benchmark::DoNotOptimize(kx::kx_build_fuzzy_query_variants(u"zhanshilan", all, 4, 16, 4));
}
BENCHMARK(BM_FuzzyQueryVariants);

}  // namespace
