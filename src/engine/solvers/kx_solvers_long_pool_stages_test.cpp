/*
 * Runs the later pool stages one at a time: each test sets up a small pool over the shared
 * fixture, calls one stage and reads back what it wrote. Records enter through the pool's own
 * admission (admit, merge_into_pool), or are pushed straight into the records when a stage should
 * see exactly the fields set here. Repair, evidence and shadow results stay in the run's pools,
 * while the selection lands in the engine's m_runtime_long_complete_pool_candidates, which the
 * merge rule reads later. The example key has six syllables, so a whole sentence has six
 * characters and the expected ratios can be worked out by hand.
 */
#include "engine/solvers/kx_solvers_long_pool_stages.h"

#include <gtest/gtest.h>

#include "engine/solvers/kx_solvers_long_pool_segments.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::pool_record;
using testing::TkxLongPoolFixture;

// The sentence with the path 王小明|去|上学.
void admit(TkxLongCompletePoolRun& run, const std::u16string& text, TkxLongCompletePoolSource kind,
           std::int32_t seed_rank) {
  // The fixed score 100 lets a test tell a score carried over from this candidate from one
  // computed by a stage.
  add_pool_candidate(run, testing::rule_candidate(text, 100), -1, seg_path({u"王小明", u"去", u"上学"}), kind,
                     seed_rank, -1, true, 0, -1, 0, 0, 0, -1, 0, 0, 0, true);
}

TEST(LongPoolStages, LocalRepairReplacesOneCharacterWhereTheSegmentStaysAWord) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  admit(run, u"王小明去上学", lcps_visible, 1);
  ASSERT_EQ(run.main_pool.records.size(), 1u);
  generate_local_repair_candidates(run);
  // 汪小明 and 晓 break the word 王小明, 尚学 and 雪 break 上学: only the single
  // segment 去 can take 曲.
  ASSERT_EQ(run.main_pool.records.size(), 2u);
  const auto& r = run.main_pool.records[1];
  EXPECT_EQ(r.candidate.text, u"王小明曲上学");
  EXPECT_EQ(r.segment_path, seg_path({u"王小明", u"曲", u"上学"}));
  EXPECT_EQ(r.source_kind, lcps_local_repair);
  // Positions count characters from 0: 王 0, 小 1, 明 2, 去 3.
  EXPECT_EQ(r.changed_position, 3);
  EXPECT_EQ(r.substitutions, 1);
  // The two weights belong to the old character 去 (900) and the new one 曲 (300), so a swap of the
  // two sides would show.
  EXPECT_EQ(r.source_char_weight, 900);
  EXPECT_EQ(r.replacement_char_weight, 300);
  EXPECT_FALSE(r.original);
  // The repaired sentence inherits the score of the sentence it was made from.
  EXPECT_EQ(r.candidate.score, 100);
  // The shadow pool got both records too, so admission and repair each fill the two pools.
  EXPECT_EQ(run.shadow_pool.records.size(), 2u);
}

TEST(LongPoolStages, WordLmEvidenceOverBoundariesWithTrigrams) {
  TkxLongPoolFixture fx;
  const std::u16string sep(1, u'\u0003');
  // The stub is keyed by the joined pinyin of the segments and by their path with U+0003 between
  // them. The first boundary has two segments before it is complete, hence a bigram; the second
  // can look back over all three.
  fx.provider->m_lm_transition[testing::join_key({u"wangxiaomingqu", u"王小明" + sep + u"去"})] = 400;
  fx.provider
      ->m_lm_transition[testing::join_key({u"wangxiaomingqushangxue", u"王小明" + sep + u"去" + sep + u"上学"})] = 500;
  auto run = fx.run();
  admit(run, u"王小明去上学", lcps_visible, 1);
  compute_pool_word_lm_evidence(run);
  const auto& r = run.main_pool.records[0];
  EXPECT_EQ(r.word_lm.boundary_count, 2);
  // 450 is the mean of the two boundary values, (400 + 500) / 2.
  EXPECT_EQ(r.word_lm.bonus, 450);
  EXPECT_EQ(r.word_lm.boundary_first, 400);
  EXPECT_EQ(r.word_lm.boundary_last, 500);
  EXPECT_EQ(r.word_lm.boundary_min, 400);
  EXPECT_EQ(r.word_lm.boundary_max, 500);
  EXPECT_EQ(r.word_lm.supported_ratio, 1000);
  EXPECT_EQ(r.word_lm.strong_ratio, 1000);
  // One of the two boundaries was answered by a trigram: 1 / 2 in thousandths.
  EXPECT_EQ(r.word_lm.trigram_ratio, 500);
  EXPECT_EQ(r.word_lm.zero_count, 0);
}

TEST(LongPoolStages, ConsensusWeightsSeedsAndKeepsRunningMismatchCounters) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  run.main_pool.records.push_back(pool_record(u"王小明去上学", lcps_visible, 3));
  run.main_pool.records.push_back(pool_record(u"王小明曲上学", lcps_local_repair, 3));
  // Position 3 is where 曲 stands in place of 去, and the changed-character figures below are taken
  // there.
  run.main_pool.records[1].changed_position = 3;
  run.main_pool.records.push_back(pool_record(u"王小明", lcps_chain, 1));  // not a whole sentence
  compute_pool_consensus(run);
  const auto& a = run.main_pool.records[0];
  const auto& b = run.main_pool.records[1];
  EXPECT_EQ(a.consensus_seed_count, 2);
  EXPECT_EQ(a.consensus_support, 917);  // (5 x 1.0 + 0.5) / 6
  // Position 3 has a support of 0.5 and still counts towards the majority, so half is enough;
  // unanimity needs full support and leaves 5.
  EXPECT_EQ(a.consensus_majority_units, 6);
  EXPECT_EQ(a.consensus_unanimous_units, 5);
  EXPECT_DOUBLE_EQ(a.consensus_support_min, 0.5);
  EXPECT_EQ(a.consensus_nearest_distance, 0);
  // The first record is 0 away from itself and 1 away from the second: (0 + 1) / 2.
  EXPECT_DOUBLE_EQ(a.consensus_mean_distance, 0.5);
  // The counters ran on from the first record: seed b already missed once.
  EXPECT_EQ(b.consensus_nearest_distance, 1);
  EXPECT_DOUBLE_EQ(b.consensus_mean_distance, 1.0);
  // The two seeds weigh the same, so 曲 and 去 hold half the support each; in that tie 曲 is not
  // taken as the top character.
  EXPECT_DOUBLE_EQ(b.consensus_changed_support, 0.5);
  EXPECT_EQ(b.consensus_changed_top_match, 0);
  EXPECT_EQ(run.main_pool.records[2].consensus_seed_count, 0);
}

TEST(LongPoolStages, ASingleSeedSupportsItselfFully) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  run.main_pool.records.push_back(pool_record(u"王小明去上学", lcps_visible, 3));
  compute_pool_consensus(run);
  // With one seed the support is 6 / 6 at every position, which is 1000 in thousandths.
  EXPECT_EQ(run.main_pool.records[0].consensus_support, 1000);
  EXPECT_EQ(run.main_pool.records[0].consensus_unanimous_units, 6);
}

TEST(LongPoolStages, SelectionQuotasThenDiversityThenFill) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  // Values fall from 1000 to 961 while kind, seed rank and signature stay the same, so whichever
  // step of the selection picks a record, the next best one has to come out.
  for (int i = 0; i < 40; ++i) {
    auto r = pool_record(u"sentence" + int_to_text(100 + i), lcps_local_repair, 1);
    r.char_lm_score = 1000 - i;
    r.segmentation_signature = u"1-1-1-1-1-1";
    run.main_pool.records.push_back(r);
  }
  select_complete_pool(run, false, false, u"", u"");
  const auto& selected = fx.e().long_search.m_runtime_long_complete_pool_candidates;
  ASSERT_EQ(selected.size(), static_cast<std::size_t>(kx_long_pool_selection_limit));
  for (std::size_t i = 0; i < selected.size(); ++i) {
    EXPECT_EQ(selected[i].candidate.text, u"sentence" + int_to_text(100 + static_cast<int>(i)));
    // Ranks are written in selection order and start at 1, not 0.
    EXPECT_EQ(selected[i].pool_rank, static_cast<std::int32_t>(i) + 1);
  }
}

TEST(LongPoolStages, SelectionTakesVisibleRowsAndShadowTopsFirstAndCountsCaseVariantsOnce) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  auto strong = pool_record(u"strong", lcps_chain, 1);
  strong.char_lm_score = 5000;
  run.main_pool.records.push_back(strong);
  auto upper = pool_record(u"STRONG", lcps_chain, 2);
  upper.char_lm_score = 5000;
  run.main_pool.records.push_back(upper);
  run.main_pool.records.push_back(pool_record(u"shadowed", lcps_existing, 9));
  // Pushing into the records leaves the index untouched, so the entry by which a shadow top is
  // found has to be added by hand.
  run.main_pool.index[u"shadowed"] = 2;
  run.main_pool.records.push_back(pool_record(u"seen", lcps_visible, 4));
  // The shadow top is spelt with a capital S and has to find the lower-case record all the same.
  select_complete_pool(run, false, true, u"Shadowed", u"");
  const auto& selected = fx.e().long_search.m_runtime_long_complete_pool_candidates;
  // Four records give three rows: STRONG differs from strong in case alone, and the better seed
  // rank, 1 against 2, decides which one stays. The visible row and the shadow top come ahead of
  // it although its value is far higher.
  ASSERT_EQ(selected.size(), 3u);
  EXPECT_EQ(selected[0].candidate.text, u"seen");
  EXPECT_EQ(selected[1].candidate.text, u"shadowed");
  EXPECT_EQ(selected[2].candidate.text, u"strong");
}

TEST(LongPoolStages, MergeAcceptanceNeedsEvidenceForWeakKinds) {
  struct Case {
    const char* note;
    TkxLongCompletePoolSource kind;
    bool first_slot;
    std::int32_t word_lm_supported_ratio;
    bool accepted;
  };
  // The slot matters to the chain rows, which pass in the first slot without evidence but not in
  // the second; any support, here 10, is enough for an existing row.
  const Case cases[] = {
      {"existing without evidence", lcps_existing, true, 0, false},
      {"existing with word-LM support", lcps_existing, false, 10, true},
      {"chain in the first slot", lcps_chain, true, 0, true},
      {"chain in the second slot", lcps_chain, false, 0, false},
      {"lattice without evidence", lcps_exact_lattice, true, 0, false},
      {"pair sentence", lcps_exact_pair, false, 0, true},
  };
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    auto r = pool_record(u"王小明去上学", c.kind);
    r.word_lm.supported_ratio = c.word_lm_supported_ratio;
    fx.e().long_search.m_runtime_long_complete_pool_candidates = {r};
    // The leading space checks that the text is trimmed before it is compared with the records.
    EXPECT_EQ(accept_pool_merge_candidate(TkxLongSearchServices(TkxPassReach(fx.e())), u" 王小明去上学", c.first_slot),
              c.accepted)
        << c.note;
  }
  // A text that the selection does not hold is accepted: the rule turns down known weak records
  // and leaves the others alone.
  TkxLongPoolFixture fx;
  EXPECT_TRUE(accept_pool_merge_candidate(TkxLongSearchServices(TkxPassReach(fx.e())), u"unknown", false));
}

TEST(LongPoolStages, ShadowRecordsTakeTheMainPoolEvidence) {
  TkxLongPoolFixture fx;
  auto run = fx.run();
  auto main_record = pool_record(u"王小明去上学", lcps_visible);
  main_record.char_lm_score = 77;
  main_record.consensus_support = 900;
  main_record.word_lm.bonus = 12;
  main_record.edge_model_score_total = 5;
  merge_into_pool(run.main_pool, main_record);
  auto shadow_record = pool_record(u"王小明去上学", lcps_visible);
  // Both pools hold a 5 here, so the 0 expected below shows that the stage clears the edge-model
  // total instead of copying it.
  shadow_record.edge_model_score_total = 5;
  shadow_record.segmentation_signature = u"3-1-2";
  merge_into_pool(run.shadow_pool, shadow_record);
  // No main record has this text, so its own score of 3 must survive the stage.
  auto lone = pool_record(u"王小明曲上学", lcps_local_repair);
  lone.segmentation_signature = u"3-1-2";
  lone.char_lm_score = 3;
  merge_into_pool(run.shadow_pool, lone);
  prepare_shadow_pool(run);
  const auto& s = run.shadow_pool.records[0];
  EXPECT_EQ(s.char_lm_score, 77);
  EXPECT_EQ(s.consensus_support, 900);
  EXPECT_EQ(s.word_lm.bonus, 12);
  EXPECT_EQ(s.edge_model_score_total, 0);
  // The two shadow records share the signature 3-1-2, yet the one with a main record of its text
  // ends with 2 and the lone one with 0.
  EXPECT_EQ(s.signature_support, 2);
  EXPECT_EQ(run.shadow_pool.records[1].char_lm_score, 3);
  EXPECT_EQ(run.shadow_pool.records[1].signature_support, 0);
}

}  // namespace
}  // namespace kx
