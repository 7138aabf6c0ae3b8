// Decoding cost per keystroke: the engine decodes the whole composition again
// after every key, so each prefix of a typical sentence is decoded in turn.
#include <benchmark/benchmark.h>

#include <string>

#include "input/kx_shuangpin_decoder.h"

namespace {

void decode_each_prefix(benchmark::State& state, kx::TkxPinyinInputScheme scheme, std::u16string keys) {
  for (auto _ : state) {
    for (std::size_t n = 1; n <= keys.size(); ++n) {
      auto r = kx::decode_shuangpin(scheme, std::u16string_view(keys).substr(0, n));
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}

// wo men jin tian qu xue xiao shang ke
void BM_DecodeMicrosoftSentence(benchmark::State& state) {
  decode_each_prefix(state, kx::pis_microsoft_shuangpin, u"womfjntmquxtxcuhke");
}
BENCHMARK(BM_DecodeMicrosoftSentence);

// xi an zhong guo (apostrophes needed and not needed)
void BM_DecodeXiaoheShort(benchmark::State& state) { decode_each_prefix(state, kx::pis_xiaohe_shuangpin, u"xiajvsgo"); }
BENCHMARK(BM_DecodeXiaoheShort);

void BM_CodesForEverySyllable(benchmark::State& state) {
  const auto& syllables = kx::shuangpin_syllables();
  for (auto _ : state) {
    for (const auto& s : syllables) {
      auto codes = kx::shuangpin_codes_for_syllable(kx::pis_microsoft_shuangpin, s);
      benchmark::DoNotOptimize(codes);
    }
  }
}
BENCHMARK(BM_CodesForEverySyllable);

}  // namespace
