// Segment path inference over exact entries: a cold lookup (empty per-lookup
// and build caches) and a warm one (answered from the per-lookup cache).
#include <benchmark/benchmark.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace {

using kx::testing::fake_candidate;

// An engine over a small recording provider, together with a query and the text whose path is to
// be inferred. The provider has to be filled before it is moved into the engine, since the local
// pointer is empty afterwards.
struct BenchEngine {
  explicit BenchEngine(int repeats) {
    auto owned = std::make_unique<kx::testing::TkxRecordingProvider>();
    // The entries allow several splits of the same text: 都很好 can be 都 and 很好, 都很 and 好, or 都, 很
    // and 好. This leaves the inference a real choice to make. The homophones 沃门, 豆 and 号 do not
    // occur in the text.
    owned->m_exact[u"women"] = {fake_candidate(u"我们", 800), fake_candidate(u"沃门", 200)};
    owned->m_exact[u"dou"] = {fake_candidate(u"都", 500), fake_candidate(u"豆", 300)};
    owned->m_exact[u"hen"] = {fake_candidate(u"很", 500)};
    owned->m_exact[u"hao"] = {fake_candidate(u"好", 600), fake_candidate(u"号", 300)};
    owned->m_exact[u"henhao"] = {fake_candidate(u"很好", 900)};
    owned->m_exact[u"douhen"] = {fake_candidate(u"都很", 100)};
    engine = std::make_unique<kx::TkxEngine>(kx::candidate_pipeline(), kx::default_engine_config(), false, true,
                                             std::move(owned));
    // Query and text must grow together, or the text would no longer match the pinyin. Each round
    // adds 14 letters and 5 characters, so 4 repeats give 56 letters and 20 characters.
    for (int i = 0; i < repeats; ++i) {
      query += u"womendouhenhao";
      text += u"我们都很好";
    }
  }
  kx::TkxEngineState& e() { return kx::engine_state(*engine); }
  std::unique_ptr<kx::TkxEngine> engine;
  std::u16string query;
  std::u16string text;
};

void BM_InferSegmentPathCold(benchmark::State& state) {
  BenchEngine b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    b.e().lookup_caches.clear();
    // The build cache is emptied as well as the per-lookup caches, so that an iteration cannot
    // reuse what the previous one looked up.
    b.e().lookup_caches.m_build_lookup_cache.clear();
    std::int32_t score = 0;
    std::int32_t segments = 0;
    benchmark::DoNotOptimize(
        kx::infer_segment_path_for_query_text_with_score(b.e(), b.query, b.text, score, segments, false));
  }
}
BENCHMARK(BM_InferSegmentPathCold)->Arg(1)->Arg(4)->Arg(8);

void BM_InferSegmentPathWarm(benchmark::State& state) {
  BenchEngine b(4);
  std::int32_t score = 0;
  std::int32_t segments = 0;
  // This untimed call uses the same query and text as the loop, so the loop finds its answer
  // cached. With 4 repeats the result can be set against the cold run with argument 4.
  kx::infer_segment_path_for_query_text_with_score(b.e(), b.query, b.text, score, segments, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kx::infer_segment_path_for_query_text_with_score(b.e(), b.query, b.text, score, segments, false));
}
BENCHMARK(BM_InferSegmentPathWarm);

}  // namespace
