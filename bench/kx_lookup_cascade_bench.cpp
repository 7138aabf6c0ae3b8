// The fixed cost every lookup pays before any fast path runs: the reset of
// the previous lookup's results and the set-up of the key facts, for a short
// full-pinyin key, a long sentence key, a repaired key and the all-initials
// key; and the re-ranking of a list by segment path.
#include <benchmark/benchmark.h>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/core/kx_engine_state.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"

namespace {

using kx::testing::fake_candidate;
using kx::testing::seg_path;

void BM_LookupSetUp(benchmark::State& state, const char16_t* composition) {
  kx::testing::TkxLookupFixture f;
  f.e().candidates.m_candidates = {fake_candidate(u"我们", 800), fake_candidate(u"沃门", 200)};
  for (auto _ : state) {
    f.e().last_lookup.m_last_candidates_incrementally_reusable = true;
    benchmark::DoNotOptimize(f.set_up(composition).syllable_count);
  }
}
BENCHMARK_CAPTURE(BM_LookupSetUp, short_key, u"nihao");
BENCHMARK_CAPTURE(BM_LookupSetUp, sentence_key, u"womenjintianzaoshangqugongyuansanbu");
BENCHMARK_CAPTURE(BM_LookupSetUp, repaired_key, u"zhnogguo");
BENCHMARK_CAPTURE(BM_LookupSetUp, all_initials, u"bcdfghjklm");

void BM_RerankBySegmentPath(benchmark::State& state) {
  kx::testing::TkxLookupFixture f;
  f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900), fake_candidate(u"沃们", 100)};
  f.provider->m_exact[u"douhenhao"] = {fake_candidate(u"都很好", 600)};
  kx::TkxCandidateBuildContext& ctx = f.set_up(u"womendouhenhao");
  kx::TkxCandidateList list;
  kx::TkxStringArray paths;
  for (int i = 0; i < 12; ++i) {
    list.push_back(fake_candidate(i % 2 ? u"我们都很好" : u"沃们都很好", 1000 - i));
    paths.push_back(seg_path({i % 2 ? u"我们" : u"沃们", u"都很好"}));
  }
  for (auto _ : state) {
    f.e().candidates.m_candidates = list;
    f.e().segment_paths.m_candidate_segment_paths = paths;
    kx::rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
    benchmark::DoNotOptimize(f.e().candidates.m_candidates.front().score);
  }
}
BENCHMARK(BM_RerankBySegmentPath);

}  // namespace
