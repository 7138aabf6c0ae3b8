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

// Every syllable with four single characters, and the two-syllable words
// over every fifth syllable, one character per syllable; pinyin with an
// apostrophe also gets its letters-only alias. Answers a two-syllable query
// that the base holds.
std::u16string write_base(const std::u16string& path) {
  kx::TkxSqliteConnection db(path);
  if (!db.open() || !kx::ensure_schema(&db)) return {};
  db.exec(u"BEGIN;");
  const std::vector<std::u16string> syllables = kx::syllables_with_prefix(u"");
  kx::TkxSqliteStatement word(db, u"INSERT INTO dict_base(pinyin, text, weight) VALUES (?1, ?2, ?3)");
  kx::TkxSqliteStatement alias(db,
                               u"INSERT INTO dict_base_pinyin_alias(compact_pinyin, word_id) VALUES (?1, last_insert_rowid())");
  auto add = [&](const std::u16string& pinyin, const std::u16string& text, int weight) {
    db.reset(word.get());
    db.bind_text(word.get(), 1, pinyin);
    db.bind_text(word.get(), 2, text);
    db.bind_int(word.get(), 3, weight);
    db.step(word.get());
    if (pinyin.find(u'\'') == std::u16string::npos) return;
    db.reset(alias.get());
    db.bind_text(alias.get(), 1, kx::pinyin_letter_key(pinyin));
    db.step(alias.get());
  };
  auto character = [](std::size_t syllable, std::size_t k) {
    return static_cast<char16_t>(0x4E00 + syllable * 4 + k);
  };
  for (std::size_t i = 0; i < syllables.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) add(syllables[i], std::u16string(1, character(i, k)), 900 - 100 * int(k));
  for (std::size_t i = 0; i < syllables.size(); i += 5) {
    for (std::size_t j = 0; j < syllables.size(); j += 5) {
      std::u16string pinyin = syllables[i];
      const char16_t lead = syllables[j].front();
      if (lead == u'a' || lead == u'o' || lead == u'e') pinyin += u'\'';
      pinyin += syllables[j];
      add(pinyin, std::u16string{character(i, 0), character(j, 1)}, static_cast<int>(100 + (i * 7 + j * 13) % 800));
    }
  }
  db.exec(u"COMMIT;");
  return syllables[40] + syllables[60];
}

class StoreFixture {
 public:
  kx::TkxSqliteDictionary& store() { return m_bench.store(); }
  const std::u16string& query() const { return m_query; }

 private:
  std::u16string m_query;
  kx::TkxBenchStore m_bench{"kx_exact_lookup_bench", [this](const std::u16string& base) { m_query = write_base(base); }};
};

StoreFixture& fixture() {
  static StoreFixture f;
  return f;
}

void clear_exact_caches(kx::TkxSqliteStore& s) {
  s.m_exact_lookup_result_cache.clear();
  s.m_exact_lookup_result_cache_order.clear();
  s.m_exact_component_lookup_cache.clear();
  s.m_exact_component_lookup_cache_order.clear();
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
    for (const std::u16string& q : queries)
      benchmark::DoNotOptimize(kx::query_matches_stored_pinyin(q, u"zhong'shan"));
  }
}
BENCHMARK(BM_QueryMatchesStoredPinyin);

}  // namespace
