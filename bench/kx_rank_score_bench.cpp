// Rank scores of one lookup's candidates, the numbers every sort asks for:
// cold (per-lookup caches empty, as at the first sort of a keystroke) and
// warm (the bonus parts answered from those caches), with full session
// memories so that the prefix-path scans see their largest maps.
#include <benchmark/benchmark.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace {

using kx::testing::fake_candidate;
using kx::testing::seg_path;

// Shared set-up of the cold and the warm benchmark. The order in the constructor matters: the
// session memories are filled first, then the lookup runs, and last come the candidates with a
// segment path remembered for each. The body may already call e(), because the fixture member is
// initialised before the constructor body starts.
struct BenchLookup {
  BenchLookup() {
    auto& s = e();
    s.left_context.m_external_left_context = u"我们今天早上";
    s.session.m_session_commit_serial = 1;
    // The path choices and path penalties are stored under the very query that is looked up below,
    // so a scan for that query meets hundreds of near-identical paths. The text and query choices
    // use a different key in each round instead.
    for (int i = 0; i < 400; ++i) {
      const std::u16string n = kx::int_to_text(i);
      kx::record_session_text(s, u"文本" + n);
      kx::record_session_query_choice(s, u"key" + n, u"文本" + n);
      kx::record_session_query_path_choice(s, u"womendouhenhao", seg_path({u"我们", u"都很" + n}));
      kx::record_session_query_path_penalty(s, u"womendouhenhao", seg_path({u"我", u"们" + n}));
      kx::record_session_context_query_choice(s, u"今天早上", u"key" + n, u"文本" + n);
      kx::record_output_phrase_context(s, u"文本" + n);
    }
    fx.provider->m_lookup[u"women"] = {fake_candidate(u"我们", 800), fake_candidate(u"沃门", 200)};
    fx.provider->m_lookup[u"dou"] = {fake_candidate(u"都", 500)};
    fx.provider->m_lookup[u"henhao"] = {fake_candidate(u"很好", 900)};
    fx.lookup(u"womendouhenhao", 4);
    // Candidate i scores 1000 - i, so the list is already in falling order, from 1000 down to 937.
    for (int i = 0; i < 64; ++i) {
      kx::TkxCandidate c = fake_candidate(u"我们都很好" + kx::int_to_text(i), 1000 - i);
      // Every third candidate (0, 3, up to 63, so 22 of the 64) carries a comment, which makes the
      // list a mix of commented and plain entries.
      if (i % 3 == 0) c.comment = u"hao";
      candidates.push_back(c);
      // The path must be stored with the candidate's own text, comment and score. Its three
      // segments joined give exactly that text: for i = 5 they are 我们, 都 and 很好5.
      kx::remember_candidate_segment_path(s, c.text, c.comment,
                                          seg_path({u"我们", u"都", u"很好" + kx::int_to_text(i)}), c.score);
    }
  }
  kx::TkxEngineState& e() { return fx.e(); }
  kx::testing::TkxScoringFixture fx;
  kx::TkxCandidateList candidates;
};

void BM_RankScoresCold(benchmark::State& state) {
  BenchLookup b;
  for (auto _ : state) {
    // The caches are emptied once per pass over the 64 candidates, not before each one. The time
    // therefore includes the clearing.
    b.e().lookup_caches.clear();
    for (const kx::TkxCandidate& c : b.candidates) benchmark::DoNotOptimize(kx::candidate_rank_score(b.e(), c));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.candidates.size()));
}
BENCHMARK(BM_RankScoresCold);

void BM_RankScoresWarm(benchmark::State& state) {
  BenchLookup b;
  // This untimed pass fills the caches, and the loop below never clears them.
  for (const kx::TkxCandidate& c : b.candidates) kx::candidate_rank_score(b.e(), c);
  for (auto _ : state)
    for (const kx::TkxCandidate& c : b.candidates) benchmark::DoNotOptimize(kx::candidate_rank_score(b.e(), c));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(b.candidates.size()));
}
BENCHMARK(BM_RankScoresWarm);

}  // namespace
