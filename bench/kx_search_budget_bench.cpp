// The budget test runs inside the search loops of every long lookup, and the
// repair-path check runs for each rewrite the visible repair considers: both
// must stay cheap next to the work they guard.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>

#include "common/kx_config.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_local_repair_guard.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace {

using kx::testing::fake_candidate;

kx::TkxEngine& bench_engine() {
  // Built at the first call and kept until the program ends, so the three budget benchmarks share
  // one engine. A setting made by one is still there for the next, which is why budget_check sets
  // both the mode and the incremental flag before it measures.
  static kx::TkxEngine engine(kx::candidate_pipeline(), kx::default_engine_config(), false, true,
                              std::make_unique<kx::testing::TkxRecordingProvider>());
  return engine;
}

void budget_check(benchmark::State& state, kx::TkxSearchBudgetMode mode, bool incremental) {
  kx::TkxEngine& engine = bench_engine();
  engine.debug_set_search_budget_policy(mode, 100);
  kx::TkxEngineState& e = kx::engine_state(engine);
  e.composition.m_composition_built_incrementally = incremental;
  // Read once, outside the loop, so this clock read is not part of the measured time.
  const std::uint64_t start = kx::current_clock().now_ms();
  std::int64_t work = 0;
  // The work count rises with each call, so no two calls get the same arguments and the result
  // cannot be computed once and reused.
  for (auto _ : state) benchmark::DoNotOptimize(kx::check_search_budget(e, start, ++work, 1 << 30, 180, 360, true));
}

void BM_BudgetProductionFresh(benchmark::State& state) { budget_check(state, kx::sbm_production, false); }
void BM_BudgetProductionIncremental(benchmark::State& state) { budget_check(state, kx::sbm_production, true); }
// Runs with the incremental flag set, so its direct counterpart in production mode is the
// incremental benchmark, not the fresh one.
void BM_BudgetDeterministic(benchmark::State& state) { budget_check(state, kx::sbm_deterministic, true); }
BENCHMARK(BM_BudgetProductionFresh);
BENCHMARK(BM_BudgetProductionIncremental);
BENCHMARK(BM_BudgetDeterministic);

// Answers the reading test from a fixed set. An entry is the pinyin, one space and the character,
// for example "wo 我", and entries must be inserted in just that form. A pair that is not in the
// set does not match.
class ReadingProvider : public kx::testing::TkxRecordingProvider {
 public:
  std::set<std::u16string> readings;
  bool single_char_matches_pinyin(const std::u16string& pinyin, const std::u16string& text_unit) override {
    return readings.count(pinyin + u' ' + text_unit) > 0;
  }
};

// An eight-character sentence whose words all exist: the search examines
// every span of up to four characters.
void BM_RepairPathEightCharacters(benchmark::State& state) {
  ReadingProvider provider;
  const std::u16string text = u"我们今天晚上看电影";
  const std::u16string syllables[] = {u"wo", u"men", u"jin", u"tian", u"wan", u"shang", u"kan", u"dian", u"ying"};
  std::u16string aligned;
  // The bound must equal both the number of syllables and the length of the text. Each character
  // here is a single UTF-16 unit, so substr(i, 1) pairs syllable i with character i.
  for (std::size_t i = 0; i < 9; ++i) {
    provider.readings.insert(syllables[i] + u' ' + text.substr(i, 1));
    // The separator goes before each syllable but the first, so the string has eight separators
    // for nine syllables and none at either end.
    aligned += (i ? u"\x0003" : u"") + syllables[i];
  }
  provider.m_exact[u"women"] = {fake_candidate(u"我们", 900)};
  provider.m_exact[u"jintian"] = {fake_candidate(u"今天", 900)};
  provider.m_exact[u"wanshang"] = {fake_candidate(u"晚上", 800)};
  provider.m_exact[u"dianying"] = {fake_candidate(u"电影", 800)};
  // Overlaps the entry for 电影, so the end of the sentence can be read as one three-character word
  // or as 看 followed by 电影.
  provider.m_exact[u"kandianying"] = {fake_candidate(u"看电影", 600)};
  for (auto _ : state) benchmark::DoNotOptimize(kx::build_repair_path(&provider, text, aligned));
}
BENCHMARK(BM_RepairPathEightCharacters);

}  // namespace
