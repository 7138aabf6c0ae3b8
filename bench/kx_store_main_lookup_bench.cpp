// Cost of the main dictionary lookup on a generated base of about 23,000
// words: a cold lookup (result cache emptied before each call) for the query
// shapes the engine sends most (full pinyin, a two-letter abbreviation, a
// mixed query, one letter), and a lookup answered from the result cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "input/kx_pinyin_parser.h"
#include "platform/kx_guid.h"
#include "kx_bench_store.h"

namespace {

namespace fs = std::filesystem;

// The queries of the benchmarks, taken from the generated words.
struct TkxBenchQueries {
  std::u16string full, abbreviation, mixed;
};

// The generated base over every third syllable (about 23,000 words), each
// word with its abbreviation key.
TkxBenchQueries write_base(const std::u16string& path) {
  const std::vector<std::u16string> picked = kx::write_syllable_base(path, 3, true);
  if (picked.size() <= 60) return {};
  const std::u16string& first = picked[40];
  const std::u16string& second = picked[60];
  return {first + second, kx::full_pinyin_jianpin(first + second), first + second.substr(0, 1)};
}

class StoreFixture {
 public:
  StoreFixture() { store().prewarm_short_lookup_caches(); }
  kx::TkxSqliteDictionary& store() { return m_bench.store(); }
  const TkxBenchQueries& queries() const { return m_queries; }

 private:
  TkxBenchQueries m_queries;
  kx::TkxBenchStore m_bench{"kx_main_lookup_bench",
                            [this](const std::u16string& base) { m_queries = write_base(base); }};
};

StoreFixture& fixture() {
  static StoreFixture f;
  return f;
}

void cold_lookup(benchmark::State& state, const std::u16string& query) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxCandidateList results;
  for (auto _ : state) {
    store.store().m_main_lookup.m_lookup_result_cache.clear();
    benchmark::DoNotOptimize(store.lookup(query, results));
  }
  state.counters["candidates"] = static_cast<double>(results.size());
}

void BM_MainLookupFullPinyin(benchmark::State& state) { cold_lookup(state, fixture().queries().full); }
BENCHMARK(BM_MainLookupFullPinyin);

void BM_MainLookupTwoLetterAbbreviation(benchmark::State& state) {
  cold_lookup(state, fixture().queries().abbreviation);
}
BENCHMARK(BM_MainLookupTwoLetterAbbreviation);

void BM_MainLookupMixed(benchmark::State& state) { cold_lookup(state, fixture().queries().mixed); }
BENCHMARK(BM_MainLookupMixed);

void BM_MainLookupOneLetter(benchmark::State& state) { cold_lookup(state, u"a"); }
BENCHMARK(BM_MainLookupOneLetter);

void BM_MainLookupCached(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxCandidateList results;
  const std::u16string query = fixture().queries().full;
  store.lookup(query, results);
  for (auto _ : state) benchmark::DoNotOptimize(store.lookup(query, results));
}
BENCHMARK(BM_MainLookupCached);

}  // namespace
