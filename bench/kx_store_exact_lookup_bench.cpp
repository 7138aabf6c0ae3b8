// Cost of the exact full-pinyin lookups on a generated base of about 7,000
// words: a cold lookup that finds words, one of a spelling the Bloom filter
// excludes, the isolated component slot, a lookup answered from the result
// cache, and the per-row matchers of the abbreviation and mixed-query paths.
#include <benchmark/benchmark.h>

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

// The generated base over every fifth syllable; answers a two-syllable query
// that the base holds.
std::u16string write_base(const std::u16string& path) {
  const std::vector<std::u16string> picked = kx::write_syllable_base(path, 5, false);
  return picked.size() > 12 ? picked[8] + picked[12] : std::u16string();
}

class StoreFixture {
 public:
  kx::TkxSqliteDictionary& store() { return m_bench.store(); }
  const std::u16string& query() const { return m_query; }

 private:
  std::u16string m_query;
  kx::TkxBenchStore m_bench{"kx_exact_lookup_bench",
                            [this](const std::u16string& base) { m_query = write_base(base); }};
};

StoreFixture& fixture() {
  static StoreFixture f;
  return f;
}

void clear_exact_caches(kx::TkxSqliteStore& s) {
  s.m_exact_lookup.m_exact_lookup_result_cache.clear();
  s.m_exact_lookup.m_exact_component_lookup_cache.clear();
}

void cold_exact_lookup(benchmark::State& state, const std::u16string& query) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxCandidateList results;
  for (auto _ : state) {
    clear_exact_caches(store.store());
    benchmark::DoNotOptimize(store.lookup_exact_full_pinyin(query, results));
  }
  state.counters["candidates"] = static_cast<double>(results.size());
}

void BM_ExactLookupFound(benchmark::State& state) { cold_exact_lookup(state, fixture().query()); }
BENCHMARK(BM_ExactLookupFound);

// Full pinyin that no base row holds: the filter spares both base queries.
void BM_ExactLookupBloomExcluded(benchmark::State& state) { cold_exact_lookup(state, u"zhuangzhuangzhuang"); }
BENCHMARK(BM_ExactLookupBloomExcluded);

void BM_ExactComponentFound(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxCandidateList results;
  for (auto _ : state) {
    clear_exact_caches(store.store());
    benchmark::DoNotOptimize(store.lookup_isolated_exact_component(fixture().query(), results));
  }
  state.counters["candidates"] = static_cast<double>(results.size());
}
BENCHMARK(BM_ExactComponentFound);

void BM_ExactLookupCached(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxCandidateList results;
  store.lookup_exact_full_pinyin(fixture().query(), results);
  for (auto _ : state) benchmark::DoNotOptimize(store.lookup_exact_full_pinyin(fixture().query(), results));
}
BENCHMARK(BM_ExactLookupCached);

// The matchers run once per database row with one shared parser.
void BM_RowMatchers(benchmark::State& state) {
  const kx::TkxPinyinParser parser;
  std::u16string leading_full, jianpin;
  kx::TkxMixedQueryTokenList tokens;
  kx::parse_mixed_query(u"zhongg", leading_full, jianpin, tokens);
  const std::vector<std::u16string> variants = kx::expand_retroflex_jianpin_variants(u"zhg");
  const std::u16string rows[] = {u"zhong'guo", u"zhong'gong", u"zi'ge", u"zhang'gui", u"zhong'hua"};
  for (auto _ : state) {
    for (const std::u16string& row : rows) {
      benchmark::DoNotOptimize(kx::pinyin_matches_mixed_tokens(&parser, row, tokens));
      benchmark::DoNotOptimize(kx::pinyin_matches_any_jianpin(&parser, row, variants));
    }
  }
}
BENCHMARK(BM_RowMatchers);

void BM_QueryMatchesStoredPinyin(benchmark::State& state) {
  const std::u16string queries[] = {u"zs", u"zhongs", u"zhongshan", u"zsh"};
  for (auto _ : state) {
    for (const std::u16string& q : queries) benchmark::DoNotOptimize(kx::query_matches_stored_pinyin(q, u"zhong'shan"));
  }
}
BENCHMARK(BM_QueryMatchesStoredPinyin);

}  // namespace
