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

// Every syllable of the inventory with four single characters, and the
// two-syllable words over every third syllable (about 21,000), one character
// per syllable, each with its abbreviation key.
TkxBenchQueries write_base(const std::u16string& path) {
  kx::TkxSqliteConnection db(path);
  if (!db.open() || !kx::ensure_schema(&db)) return {};
  db.exec(u"BEGIN;");
  const std::vector<std::u16string> syllables = kx::syllables_with_prefix(u"");
  kx::TkxSqliteStatement word(db, u"INSERT INTO dict_base(pinyin, text, weight) VALUES (?1, ?2, ?3)");
  kx::TkxSqliteStatement jianpin(db,
                                 u"INSERT INTO dict_jianpin(word_id, jianpin, weight) VALUES (last_insert_rowid(), ?1, ?2)");
  kx::TkxSqliteStatement alias(db,
                               u"INSERT INTO dict_base_pinyin_alias(compact_pinyin, word_id) VALUES (?1, last_insert_rowid())");
  auto add = [&](const std::u16string& pinyin, const std::u16string& text, int weight) {
    db.reset(word.get());
    db.bind_text(word.get(), 1, pinyin);
    db.bind_text(word.get(), 2, text);
    db.bind_int(word.get(), 3, weight);
    db.step(word.get());
    if (pinyin.find(u'\'') != std::u16string::npos) {
      db.reset(alias.get());
      db.bind_text(alias.get(), 1, kx::pinyin_letter_key(pinyin));
      db.step(alias.get());
    }
    const std::u16string key = kx::full_pinyin_jianpin(pinyin);
    if (key.size() < 2) return;
    db.reset(jianpin.get());
    db.bind_text(jianpin.get(), 1, key);
    db.bind_int(jianpin.get(), 2, weight);
    db.step(jianpin.get());
  };
  auto character = [](std::size_t syllable, std::size_t k) {
    return static_cast<char16_t>(0x4E00 + syllable * 4 + k);
  };
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    for (std::size_t k = 0; k < 4; ++k) add(syllables[i], std::u16string(1, character(i, k)), 900 - 100 * int(k));
  }
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < syllables.size(); i += 3) picked.push_back(i);
  for (std::size_t i : picked) {
    for (std::size_t j : picked) {
      std::u16string pinyin = syllables[i];
      const char16_t lead = syllables[j].front();
      if (lead == u'a' || lead == u'o' || lead == u'e') pinyin += u'\'';
      pinyin += syllables[j];
      add(pinyin, std::u16string{character(i, 0), character(j, 1)}, static_cast<int>(100 + (i * 7 + j * 13) % 800));
    }
  }
  db.exec(u"COMMIT;");
  const std::u16string& first = syllables[picked[40]];
  const std::u16string& second = syllables[picked[60]];
  return {first + second, kx::full_pinyin_jianpin(first + second), first + second.substr(0, 1)};
}

class StoreFixture {
 public:
  StoreFixture() { store().prewarm_short_lookup_caches(); }
  kx::TkxSqliteDictionary& store() { return m_bench.store(); }
  const TkxBenchQueries& queries() const { return m_queries; }

 private:
  TkxBenchQueries m_queries;
  kx::TkxBenchStore m_bench{"kx_main_lookup_bench", [this](const std::u16string& base) { m_queries = write_base(base); }};
};

StoreFixture& fixture() {
  static StoreFixture f;
  return f;
}

void cold_lookup(benchmark::State& state, const std::u16string& query) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxCandidateList results;
  for (auto _ : state) {
    store.store().m_lookup_result_cache.clear();
    store.store().m_lookup_result_cache_order.clear();
    benchmark::DoNotOptimize(store.lookup(query, results));
  }
  state.counters["candidates"] = static_cast<double>(results.size());
}

void BM_MainLookupFullPinyin(benchmark::State& state) { cold_lookup(state, fixture().queries().full); }
BENCHMARK(BM_MainLookupFullPinyin);

void BM_MainLookupTwoLetterAbbreviation(benchmark::State& state) { cold_lookup(state, fixture().queries().abbreviation); }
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
