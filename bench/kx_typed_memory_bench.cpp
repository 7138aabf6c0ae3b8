// Cost of the typed-run memory on a full table: learning one committed run
// (after every commit) and proposing a continuation (on every completion
// request), plus the script conversion that user texts pass through.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dictionary/kx_chinese_script.h"
#include "dictionary/kx_typed_memory.h"

namespace {

// 72,000 stored grams, as many as the memory keeps after a cut.
std::vector<kx::TkxTypedGram> full_table() {
  std::vector<kx::TkxTypedGram> rows;
  for (int i = 0; i < 72000; ++i) {
    std::u16string text{static_cast<char16_t>(0x4E00 + i % 300), static_cast<char16_t>(0x4E00 + i / 300),
                        static_cast<char16_t>(0x6000 + i % 7)};
    rows.push_back({text, 3 + i % 5, 0, 1000 + i});
  }
  return rows;
}

void BM_TypedMemoryLearnRun(benchmark::State& state) {
  kx::TkxTypedMemory memory;
  memory.load(full_table());
  const std::u16string run = u"今天天气很好我们出去走走吧";
  std::int64_t now = 2000000;
  for (auto _ : state) {
    memory.learn(run, 3, ++now);
    benchmark::DoNotOptimize(memory.take_changed());
  }
}
BENCHMARK(BM_TypedMemoryLearnRun);

void BM_TypedMemoryContinue(benchmark::State& state) {
  kx::TkxTypedMemory memory;
  memory.load(full_table());
  for (int i = 0; i < 3; ++i) memory.learn(u"春眠不觉晓处处闻啼鸟", 1, 5000000 + i);
  kx::TkxTypedContinuation continuation;
  for (auto _ : state) benchmark::DoNotOptimize(memory.continue_text(u"我想起春眠", u"", continuation));
}
BENCHMARK(BM_TypedMemoryContinue);

void BM_ScriptConvertSentence(benchmark::State& state) {
  const std::u16string text = u"我们在这里讨论简体字和繁体字的转换问题以及后来发生的事情";
  for (auto _ : state) benchmark::DoNotOptimize(kx::script_convert(text, kx::dv_traditional));
}
BENCHMARK(BM_ScriptConvertSentence);

}  // namespace
