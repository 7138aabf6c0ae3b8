// Cost of the one-key completion lookup on a generated base: 600 words under
// one two-syllable prefix (so the weight read is cut at 256 rows and the
// popularity read runs too), priors for half of them and a few transition
// rows. Measures a cold lookup (caches emptied each time), one answered from
// the cache, and the exact text-prefix search of three segments.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_schema.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "platform/kx_guid.h"
#include "kx_bench_store.h"

namespace {

namespace fs = std::filesystem;

void write_base(const std::u16string& path) {
  kx::TkxSqliteConnection db(path);
  if (!db.open() || !kx::ensure_schema(&db)) return;
  // One transaction holds all the inserts; without it SQLite would commit each of the 900-odd
  // steps on its own, which would slow the setup.
  db.exec(u"BEGIN;");
  kx::TkxSqliteStatement word(db, u"INSERT INTO dict_base(pinyin, text, weight) VALUES (?1, ?2, ?3)");
  kx::TkxSqliteStatement prior(
      db, u"INSERT INTO dict_base_completion_prior(pinyin, text, popularity_prior) VALUES (?1, ?2, ?3)");
  // The second parameter fills both text and path_text, so a row's path is its own text. The typed
  // prefix is fixed to the key the completion benchmarks look up.
  kx::TkxSqliteStatement transition(db,
                                    u"INSERT INTO dict_base_transition_completion(typed_prefix, full_pinyin, text, "
                                    u"path_text, evidence) VALUES ('zhongguo', ?1, ?2, ?2, ?3)");
  const std::u16string thirds[] = {u"ba", u"ren", u"hua", u"shi", u"min", u"zhi"};
  // Weight falls while popularity rises: row 0 has weight 1000 and prior 0, row 598 has weight 402
  // and prior 598. The 256 heaviest rows are 0 to 255, so the most popular words lie beyond them.
  for (int i = 0; i < 600; ++i) {
    const std::u16string pinyin = u"zhongguo" + thirds[i % 6];
    std::u16string text = u"中国";
    // A different last character for each row keeps all 600 texts distinct, though 100 rows share
    // each of the six readings.
    text += char16_t(0x5000 + i);
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    db.reset(word.get());
    db.bind_text(word.get(), 1, pinyin);
    db.bind_text(word.get(), 2, text);
    db.bind_int(word.get(), 3, 1000 - i);
    db.step(word.get());
    // Even rows meet only thirds 0, 2 and 4, so the priors fall on the readings ending in ba, hua
    // and min.
    if (i % 2 == 0) {
      db.reset(prior.get());
      db.bind_text(prior.get(), 1, pinyin);
      db.bind_text(prior.get(), 2, text);
      db.bind_int(prior.get(), 3, i);
      db.step(prior.get());
    }
  }
  for (int i = 0; i < 8; ++i) {
    std::u16string text = u"中国人";
    text += char16_t(0x6000 + i);
    db.reset(transition.get());
    db.bind_text(transition.get(), 1, u"zhong'guo'ren'min");
    db.bind_text(transition.get(), 2, text);
    db.bind_int(transition.get(), 3, 100 + i);
    db.step(transition.get());
  }
  // The four two-character words cover 人民政府工作报告, the text of the prefix benchmark; 人 and 民 add a
  // second way to split its start.
  db.exec(
      u"INSERT INTO dict_base(pinyin, text, weight) VALUES ('renmin', '人民', 500), ('zhengfu', '政府', 400), "
      u"('gongzuo', '工作', 300), ('baogao', '报告', 300), ('ren', '人', 600), ('min', '民', 500);");
  db.exec(u"COMMIT;");
}

class StoreFixture {
 public:
  kx::TkxSqliteDictionary& store() { return m_bench.store(); }

 private:
  kx::TkxBenchStore m_bench{"kx_one_key_bench", write_base};
};

// The static is built on the first call and shared by the benchmarks, which call this before their
// timed loops, so building the base is not measured. Cache contents carry over from one benchmark
// to the next.
StoreFixture& fixture() {
  static StoreFixture f;
  return f;
}

void BM_OneKeyCompletionsCold(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxOneKeyCompletionList results;
  for (auto _ : state) {
    // Both caches are emptied inside the timed loop, so the figure includes the clearing.
    store.store().m_one_key.m_one_key_completion_cache.clear();
    store.store().m_one_key.m_one_key_completion_extra_cache.clear();
    benchmark::DoNotOptimize(store.lookup_one_key_completions(u"zhongguo", results));
  }
  state.counters["completions"] = static_cast<double>(results.size());
}
BENCHMARK(BM_OneKeyCompletionsCold);

void BM_OneKeyCompletionsCached(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxOneKeyCompletionList results;
  // This untimed lookup fills the cache, so the case also holds when it is run alone through a
  // filter.
  store.lookup_one_key_completions(u"zhongguo", results);
  for (auto _ : state) benchmark::DoNotOptimize(store.lookup_one_key_completions(u"zhongguo", results));
}
BENCHMARK(BM_OneKeyCompletionsCached);

void BM_ExactTextPrefixCold(benchmark::State& state) {
  kx::TkxSqliteDictionary& store = fixture().store();
  kx::TkxExactTextPath path;
  for (auto _ : state) {
    store.store().m_completion_feedback.m_exact_text_prefix_cache.clear();
    benchmark::DoNotOptimize(store.resolve_exact_text_prefix(u"人民政府工作报告", 3, 8, path));
  }
}
BENCHMARK(BM_ExactTextPrefixCold);

}  // namespace
