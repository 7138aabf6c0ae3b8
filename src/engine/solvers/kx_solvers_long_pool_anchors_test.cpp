/*
 * Runs the anchor and pair stages on a six-syllable query and checks which variants of one base
 * sentence reach the pools, and with which fields. The stage tests fill the fixture provider's
 * lists, take a run from it, put the base sentence in as the first pooled record and then call one
 * stage. What a stage adds is read back from the main pool, so a refused proposal shows as a
 * missing record or an unchanged count. The pair score is tested alone on a table of weights.
 */
#include "engine/solvers/kx_solvers_long_pool_anchors.h"

#include <gtest/gtest.h>

#include "engine/solvers/kx_solvers_long_pool_segments.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::exact_entry;
using testing::TkxLongPoolFixture;

using testing::find_record;

// The base sentence 王小明去上学 (path 王小明|去|上学) as the first pooled one.
void seed_base(TkxLongCompletePoolRun& run) {
  add_pool_candidate(run, testing::rule_candidate(u"王小明去上学", 100), -1, seg_path({u"王小明", u"去", u"上学"}),
                     lcps_visible, 2, 0, true, 0, -1, 0, 0, 0, -1, 0, 0, 0, true);
  // ASSERT_EQ leaves by a plain return, so this helper has to stay void; the return ends the
  // helper, not the test that called it.
  ASSERT_EQ(run.main_pool.records.size(), 1u);
}

TEST(LongPoolAnchors, PairEvidenceScore) {
  struct Case {
    std::int32_t lm, path, score;
  };
  // LM weight 400 gives 3 x 400 = 1200, but 600 gives 1560 and not 1800. Weight 365 scores beside
  // a path weight of 365 and gives 0 beside 359, while 389 with no path weight also gives 0. In
  // the last row the path part decides, as LM 100 is too weak.
  const Case cases[] = {{400, 0, 1200}, {0, 500, 328},  {365, 365, 1095}, {389, 0, 0},
                        {365, 359, 0},  {600, 0, 1560}, {0, 419, 0},      {100, 2000, 420}};
  for (const Case& c : cases) {
    TkxPairPathEvidence e;
    e.lm_transition_weight = c.lm;
    e.query_path_weight = c.path;
    EXPECT_EQ(pair_path_evidence_score(e), c.score) << c.lm << " " << c.path;
  }
}

TEST(LongPoolAnchors, ExactAnchorProposalsNeedWeightByRank) {
  struct Case {
    const char* note;
    std::int32_t mode;
    std::int32_t second_weight;
    bool proposed;
  };
  const Case cases[] = {
      {"rank 2 at 240", 0, 240, true},
      {"rank 2 at 239", 0, 239, false},
      {"built from the best prefix", 1, 500, true},
  };
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    // List order sets the rank: 上学 is rank 1 and gives the top weight 800, 上雪 is rank 2 with the
    // weight under test.
    fx.provider->m_exact[u"shangxue"] = {exact_entry(u"上学", 800), exact_entry(u"上雪", c.second_weight)};
    auto run = fx.run();
    seed_base(run);
    generate_exact_anchor_candidates(run, c.mode, 32);
    const auto* r = find_record(run.main_pool, u"王小明去上雪");
    ASSERT_EQ(r != nullptr, c.proposed) << c.note;
    EXPECT_EQ(run.main_pool.records.size(), c.proposed ? 2u : 1u) << c.note;
    // Past the assertion above, r is null exactly when nothing was proposed, so the field checks
    // have to be skipped then.
    if (!c.proposed) continue;
    EXPECT_EQ(r->source_kind, lcps_exact_lattice) << c.note;
    EXPECT_EQ(r->segment_path, seg_path({u"王小明", u"去", u"上雪"})) << c.note;
    EXPECT_EQ(r->substitutions, 1) << c.note;
    // Positions count from 0: the anchor covers 4 and 5, and 上 is common to both words, so the
    // first change is at 5.
    EXPECT_EQ(r->changed_position, 5) << c.note;
    EXPECT_EQ(r->source_char_weight, 800) << c.note;
    EXPECT_EQ(r->replacement_char_weight, c.second_weight) << c.note;
    EXPECT_EQ(r->anchor_start, 4) << c.note;
    EXPECT_EQ(r->anchor_units, 2) << c.note;
    EXPECT_EQ(r->anchor_exact_rank, 2) << c.note;
    EXPECT_EQ(r->anchor_top_weight, 800) << c.note;
    EXPECT_EQ(r->seed_rank, 2) << c.note;
    // Prefix 王小明|去 scores 11500 + 2100; the proposal 20000 + 10 x weight - 2500.
    EXPECT_EQ(r->candidate.score, 13600 + 17500 + 10 * c.second_weight) << c.note;
    EXPECT_NE(find_record(run.shadow_pool, u"王小明去上雪"), nullptr) << c.note;
  }
}

TEST(LongPoolAnchors, RankThreeNeeds420AndTheLimitStopsTheStage) {
  TkxLongPoolFixture fx;
  fx.provider->m_exact[u"shangxue"] = {exact_entry(u"上学", 800), exact_entry(u"上雪", 500), exact_entry(u"尚学", 419)};
  // This span is syllables 2 and 3, across the base's boundary after 王小明, so the swap also has to
  // re-split the front. 名曲 is rank 2 by its place although it weighs more than 明去.
  fx.provider->m_exact[u"mingqu"] = {exact_entry(u"明去", 800), exact_entry(u"名曲", 900)};
  auto run = fx.run();
  seed_base(run);
  generate_exact_anchor_candidates(run, 0, 1);
  // The base and the single admission that a limit of 1 allows.
  EXPECT_EQ(run.main_pool.records.size(), 2u);
  generate_exact_anchor_candidates(run, 0, 32);
  EXPECT_EQ(find_record(run.main_pool, u"王小明去尚学"), nullptr);
  EXPECT_NE(find_record(run.main_pool, u"王小名曲上学"), nullptr);
  EXPECT_NE(find_record(run.main_pool, u"王小明去上雪"), nullptr);
}

TEST(LongPoolAnchors, RetainedEdgeAnchorsBuildAroundTheEdge) {
  TkxLongPoolFixture fx;
  fx.provider->m_exact[u"shangxue"] = {exact_entry(u"上学", 800), exact_entry(u"上雪", 500)};
  auto run = fx.run();
  seed_base(run);
  TkxLongRetainedExactEdge edge;
  edge.position = 4;
  edge.chunk_units = 2;
  edge.exact_rank = 2;
  edge.raw_weight = 500;
  edge.top_weight = 800;
  edge.query_key = u"shangxue";
  edge.text = u"上雪";
  TkxLongRetainedExactEdge stale = edge;
  stale.query_key = u"shangxuee";  // its span key differs: skipped
  stale.text = u"尚雪";
  // The stale edge goes first, so the good one is reached only if a skipped edge does not end the
  // stage.
  fx.e().long_search.m_runtime_long_retained_exact_edges = {stale, edge};
  generate_retained_exact_edge_anchor_candidates(run, 12);
  const auto* r = find_record(run.main_pool, u"王小明去上雪");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->source_kind, lcps_exact_edge_chain);
  EXPECT_EQ(r->anchor_start, 4);
  EXPECT_EQ(r->anchor_units, 2);
  EXPECT_EQ(r->anchor_exact_rank, 2);
  EXPECT_EQ(r->anchor_top_weight, 800);
  EXPECT_EQ(r->source_char_weight, 800);
  EXPECT_EQ(r->replacement_char_weight, 500);
  EXPECT_EQ(find_record(run.main_pool, u"王小明去尚雪"), nullptr);
  // Unlike the exact anchor proposals, this stage's record stays out of the shadow pool.
  EXPECT_EQ(find_record(run.shadow_pool, u"王小明去上雪"), nullptr);
  // substr(4) drops 王小明去, one UTF-16 unit per character. Whatever else the stage builds in front,
  // the edge's word must stay at its place.
  for (const auto& rec : run.main_pool.records)
    EXPECT_EQ(rec.candidate.text.substr(4), rec.candidate.text == u"王小明去上学" ? u"上学" : u"上雪");
}

TEST(LongPoolAnchors, PairStageResplitsAdjacentSegmentsOnPairEvidence) {
  TkxLongPoolFixture fx;
  fx.provider->m_exact[u"wangxiao"] = {exact_entry(u"王晓", 500)};
  fx.provider->m_exact[u"mingqu"] = {exact_entry(u"明曲", 500)};
  TkxPairPathEvidence strong;
  strong.encoded_path = u"王晓\u0003明曲";
  strong.lm_transition_weight = 400;
  TkxPairPathEvidence weak = strong;
  weak.lm_transition_weight = 100;
  TkxPairPathEvidence three_parts = strong;
  three_parts.encoded_path = u"王\u0003晓明\u0003曲";
  // The key spans 王小明|去, 3 + 1 = 4 syllables; 去|上学 has only 3 and is too short for a re-split. The
  // usable row is last, so the weak row and the three-part row must be passed over without ending
  // the search.
  fx.pool_provider->m_pairs[u"wangxiaomingqu"] = {weak, three_parts, strong};
  auto run = fx.run();
  seed_base(run);
  generate_exact_pair_candidates(run);
  ASSERT_EQ(run.main_pool.records.size(), 2u);
  const auto& r = run.main_pool.records[1];
  EXPECT_EQ(r.candidate.text, u"王晓明曲上学");
  EXPECT_EQ(r.segment_path, seg_path({u"王晓", u"明曲", u"上学"}));
  EXPECT_EQ(r.source_kind, lcps_exact_pair);
  EXPECT_EQ(r.pair_evidence, 1200);
  EXPECT_EQ(r.candidate.score, 1200);
  EXPECT_EQ(r.candidate.display_kind, cdk_lm_compound);
  // The pair counts as one substitution placed at its start, although the characters at 1 and 3
  // are the ones that differ.
  EXPECT_EQ(r.changed_position, 0);
  EXPECT_EQ(r.substitutions, 1);
  EXPECT_NE(find_record(run.shadow_pool, u"王晓明曲上学"), nullptr);
}

}  // namespace
}  // namespace kx
