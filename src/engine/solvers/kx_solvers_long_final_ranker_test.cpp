/*
 * Runs the long final ranking over short hand-written lists and checks what it leaves in the
 * engine: the list, the source indices, the character-LM long pool with its ranks and evidence,
 * and the debug records. Each case starts from a fresh fixture, sets the switches it needs and
 * ranks with a small stair model passed in place of the shipped ensemble. Outside the gate test,
 * one complete-pool record per row is written first, and anchors or scores are then set on those
 * records. The models read a single field, so expected orders follow from the stair values, and
 * any move under the order-keeping model comes from a later stage.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/solvers/kx_solvers_long_final_ranker.h"

#include <gtest/gtest.h>

#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/models/testing/kx_test_trees.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::pool_record;
using testing::TkxLongPoolFixture;

// Feature index the stair models split on. It has to match the place of the legacy rank in the
// ranker's feature row, or the expected orders lose their basis. The evidence rows are numbered
// differently: there the legacy rank is column 2.
constexpr std::uint8_t kLegacyRankField = 9;

// Gives every row the same rule score of 100, so rows differ only in text and position.
TkxCandidateList sentences(std::initializer_list<std::u16string> texts) {
  TkxCandidateList out;
  for (const std::u16string& t : texts) out.push_back(testing::rule_candidate(t, 100));
  return out;
}

// A ranker whose score falls with legacy_rank by 0.001 a rank (from 0.0 at
// rank 1) and reads nothing else, so the ranker itself keeps the order it
// is given and the later stages of the ranking show alone. The shipped
// ranker is trained and reorders by its own evidence.
testing::TkxTestTrees order_keeping_ranker() {
  testing::TkxTestTrees t;
  // Four thresholds part five values: rank 1 lies below 1.5 and gets 0.0, rank 2 lies between 1.5
  // and 2.5 and gets -0.001. From rank 5 on all rows share -0.004, so a longer list would contain
  // ties.
  t.add_stairs(kLegacyRankField, {1.5, 2.5, 3.5, 4.5}, {0.0, -0.001, -0.002, -0.003, -0.004});
  return t;
}

// The pool records of the list, position by position.
void pool_records_for(TkxEngineState& e, const TkxCandidateList& list) {
  // Replaces whatever records the engine holds and copies only the text of a row. Changes to
  // anchors, source kinds or scores must therefore come after this call.
  auto& records = e.long_search.m_runtime_long_complete_pool_candidates;
  records.clear();
  for (const TkxCandidate& c : list) records.push_back(pool_record(c.text, lcps_exact_lattice));
}

// Each case fails one gate and passes the other two: more than five syllables, at least two
// candidates, a dictionary provider. Both the character-LM pool and the debug capture are switched
// on, so their emptiness shows that the ranking stopped before its side products.
TEST(LongFinalRanking, GatesLeaveTheListsAndTheCharLmPoolEmpty) {
  struct Case {
    const char* note;
    std::int32_t syllables;
    std::size_t rows;
    bool drop_provider;
  };
  const Case cases[] = {{"five syllables", 5, 3, false}, {"one candidate", 6, 1, false}, {"no dictionary", 6, 3, true}};
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    fx.lookup(fx.query, c.syllables);
    fx.e().models.m_char_lm_long_enabled = true;
    fx.e().debug.m_debug_capture_long_final_candidates = true;
    if (c.drop_provider) fx.drop_provider();
    TkxCandidateList list = sentences({u"一二三四五六", u"一二三四五七", u"一二三四五八"});
    list.resize(c.rows);
    // Taken after the cut to c.rows, so the one-candidate case compares one row with one row.
    const TkxCandidateList before = list;
    TkxIntArray indices{4};
    testing::TkxTestTrees reverse;
    // With this model the third row would score best, so a gate that let the list through would
    // show as a changed order.
    reverse.add_stairs(kLegacyRankField, {1.5, 2.5}, {0.0, 0.1, 0.2});
    rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, true, u"", u"",
                               reverse.tables());
    EXPECT_EQ(candidate_texts(list), candidate_texts(before)) << c.note;
    // The single index stays alone: a gated call does not even extend the indices to the list
    // length.
    EXPECT_EQ(indices, (TkxIntArray{4})) << c.note;
    EXPECT_TRUE(fx.e().long_search.m_char_lm_long_pool.empty()) << c.note;
    EXPECT_TRUE(fx.e().debug.m_debug_long_final_candidates.empty()) << c.note;
  }
}

TEST(LongFinalRanking, OrderKeepingModelLeavesThePoolOrder) {
  TkxLongPoolFixture fx;
  fx.e().models.m_char_lm_long_enabled = true;
  fx.e().debug.m_debug_capture_long_ranking_stages = true;
  TkxCandidateList list = sentences({u"一二三四五六", u"一二三四五七", u"一二三四五八", u"一二三四五九"});
  pool_records_for(fx.e(), list);
  const TkxCandidateList before = list;
  TkxIntArray indices;
  rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, true, u"", u"",
                             order_keeping_ranker().tables());
  EXPECT_EQ(candidate_texts(list), candidate_texts(before));
  // The indices went in empty and come back with one -1 per row, although no row moved.
  EXPECT_EQ(indices, (TkxIntArray{-1, -1, -1, -1}));
  EXPECT_EQ(fx.e().long_search.m_char_lm_long_pool_ranks, (std::vector<std::int32_t>{1, 2, 3, 4}));
  const auto& stages = fx.e().debug.m_debug_long_ranking_stages;
  ASSERT_EQ(stages.size(), 15u);
  EXPECT_EQ(stages.front().stage_name, u"legacy_input");
  EXPECT_EQ(stages.back().stage_name, u"deep_local_repair");
  for (const auto& s : stages) EXPECT_EQ(s.top1_text, u"一二三四五六");
  const auto& debug = fx.e().debug.m_debug_long_final_candidates;
  ASSERT_EQ(debug.size(), 4u);
  // The first row already has the best score, 0.0 against -0.001 for the next, so the record does
  // not report the ranker as applied.
  EXPECT_FALSE(debug[0].ranker_applied);
  // The votes count the entries of stages 0 to 12.
  EXPECT_EQ(debug[0].ranking_top1_votes, 13);
  // The row leads from the first stage on without losing the place, so it enters the top just
  // once.
  EXPECT_EQ(debug[0].ranking_top_entry_count, 1);
  EXPECT_EQ(debug[1].ranking_top2_votes, 13);
  EXPECT_TRUE(debug[0].ranking_pre_settled_top);
  EXPECT_EQ(long_ranking_stage_name(15), u"unknown");
}

// A list other than the pool's keeps its order, so its features are worked
// out only for the character-LM long pool and the debug records.
TEST(LongFinalRanking, FeaturesOfAListOtherThanThePoolsOnlyForTheirReaders) {
  // The first four flags are the inputs; features tells whether feature work is expected.
  struct Case {
    const char* note;
    bool pool;
    bool long_model;
    bool capture;
    bool debug;
    bool features;
  };
  const Case cases[] = {
      {"the pool's list", true, false, false, false, true},
      {"another list, nothing reads it", false, false, false, false, false},
      {"another list for the character-LM long pool", false, true, false, false, true},
      {"another list for the final-candidate records", false, false, true, false, true},
      {"another list in debug mode", false, false, false, true, true},
  };
  const TkxCandidateList input = sentences({u"一二三四五六", u"一二三四五七", u"一二三四五八"});
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    fx.e().models.m_char_lm_long_enabled = c.long_model;
    fx.e().debug.m_debug_capture_long_final_candidates = c.capture;
    fx.e().settings.m_config.debug_mode = c.debug;
    TkxCandidateList list = input;
    pool_records_for(fx.e(), list);
    TkxIntArray indices{10};
    // Reset after the set-up, so that only calls made by the ranking count. Dictionary choice
    // calls stand in for feature work here: none means that no features were computed.
    fx.pool_provider->m_choice_calls = 0;
    rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, c.pool, u"", u"",
                               order_keeping_ranker().tables());
    EXPECT_EQ(candidate_texts(list), candidate_texts(input)) << c.note;
    // The indices are extended even where no features are worked out.
    EXPECT_EQ(indices, (TkxIntArray{10, -1, -1})) << c.note;
    EXPECT_EQ(fx.pool_provider->m_choice_calls > 0, c.features) << c.note;
    EXPECT_EQ(fx.e().long_search.m_char_lm_long_pool.size(), c.long_model ? input.size() : 0u) << c.note;
    EXPECT_EQ(fx.e().debug.m_debug_long_final_candidates.size(), c.capture || c.debug ? input.size() : 0u) << c.note;
  }
}

TEST(LongFinalRanking, ModelOrderIsAppliedByProfile) {
  testing::TkxTestTrees reverse;  // later input rows score higher
  reverse.add_stairs(kLegacyRankField, {1.5, 2.5}, {0.0, 0.1, 0.2});
  testing::TkxTestTrees keep_top;  // the first row stays best, the last beats the second
  keep_top.add_stairs(kLegacyRankField, {1.5, 2.5}, {0.3, 0.0, 0.1});
  struct Case {
    const char* note;
    const testing::TkxTestTrees* model;
    bool pool;
    std::int32_t profile;
    // Input row found at each final position: {2, 1, 0} puts the third input row first.
    std::vector<std::int32_t> order;
  };
  const Case cases[] = {
      {"default profile moves a new best to the front", &reverse, true, -1, {2, 1, 0}},
      {"profile 1 always applies", &keep_top, true, 1, {0, 2, 1}},
      {"profile 2 keeps the input order when the best is already first", &keep_top, true, 2, {0, 1, 2}},
      {"profile 0 scores nothing", &reverse, true, 0, {0, 1, 2}},
      {"without the pool flag nothing is scored", &reverse, false, -1, {0, 1, 2}},
  };
  const TkxCandidateList input = sentences({u"一二三四五六", u"一二三四五七", u"一二三四五八"});
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    fx.e().models.m_char_lm_long_enabled = true;
    fx.e().search_budget.m_debug_long_final_ranker_profile = c.profile;
    // The recall target is the last input row. The expected orders are those of the model and
    // profile alone, so naming a target must not move it.
    fx.e().debug.m_debug_target_recall_text = u"一二三四五八";
    TkxCandidateList list = input;
    pool_records_for(fx.e(), list);
    // Two indices for three rows, so the padding has to travel with its row: the order {2, 1, 0}
    // turns the extended {10, 11, -1} into {-1, 11, 10}.
    TkxIntArray indices{10, 11};
    rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, c.pool, u"", u"",
                               c.model->tables());
    std::vector<std::u16string> want;
    TkxIntArray want_indices;
    const TkxIntArray extended{10, 11, -1};
    for (std::int32_t i : c.order) {
      want.push_back(input[static_cast<std::size_t>(i)].text);
      want_indices.push_back(extended[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(candidate_texts(list), want) << c.note;
    EXPECT_EQ(indices, want_indices) << c.note;
    // The character-LM pool keeps the input order and carries the final ranks.
    EXPECT_EQ(candidate_texts(fx.e().long_search.m_char_lm_long_pool), candidate_texts(input)) << c.note;
    // Inverts the order: a row found at position p has rank p + 1. The order {0, 2, 1} thus gives
    // the ranks {1, 3, 2}, since the second input row ends up third.
    std::vector<std::int32_t> ranks(3);
    for (std::size_t p = 0; p < c.order.size(); ++p)
      ranks[static_cast<std::size_t>(c.order[p])] = static_cast<std::int32_t>(p) + 1;
    EXPECT_EQ(fx.e().long_search.m_char_lm_long_pool_ranks, ranks) << c.note;
  }
}

// Column 0 of an evidence row is the model score and column 1 that score minus the best one. Rows
// stand in input order, so evidence[0] belongs to the row ranked last here: 0.0 - 0.2 = -0.2.
TEST(LongFinalRanking, EvidenceCarriesScoreAndDistanceToTheBest) {
  testing::TkxTestTrees reverse;
  reverse.add_stairs(kLegacyRankField, {1.5, 2.5}, {0.0, 0.1, 0.2});
  TkxLongPoolFixture fx;
  fx.e().models.m_char_lm_long_enabled = true;
  TkxCandidateList list = sentences({u"一二三四五六", u"一二三四五七", u"一二三四五八"});
  pool_records_for(fx.e(), list);
  TkxIntArray indices;
  rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, true, u"", u"",
                             reverse.tables());
  const auto& evidence = fx.e().long_search.m_char_lm_long_pool_evidence;
  ASSERT_EQ(evidence.size(), 3u);
  EXPECT_NEAR(evidence[0][0], 0.0, 1e-9);
  EXPECT_NEAR(evidence[0][1], -0.2, 1e-9);
  EXPECT_NEAR(evidence[2][0], 0.2, 1e-9);
  EXPECT_DOUBLE_EQ(evidence[1][2], 2.0);  // legacy rank
  EXPECT_DOUBLE_EQ(evidence[1][22], static_cast<double>(lcps_exact_lattice));
}

// An exact rank of 3 on the top's anchor is still good enough to stay, while 4 counts as weak and
// makes the guard look for a replacement.
TEST(LongFinalRanking, AnchorGuardLiftsTheFirstCandidateWithoutAWeakAnchor) {
  struct Case {
    std::int32_t top_rank;
    std::vector<std::int32_t> order;
  };
  const Case cases[] = {{3, {0, 1, 2}}, {4, {2, 0, 1}}};
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    TkxCandidateList list = sentences({u"一二三四五六", u"一二三四五七", u"一二三四五八"});
    pool_records_for(fx.e(), list);
    auto& records = fx.e().long_search.m_runtime_long_complete_pool_candidates;
    records[0].anchor_units = 2;
    records[0].anchor_exact_rank = c.top_rank;
    // The second row gets a weak anchor as well, so the guard has to pass over it to the third.
    // The two rows passed over keep their order, which gives {2, 0, 1}.
    records[1].anchor_units = 3;
    records[1].anchor_exact_rank = 5;
    const TkxCandidateList input = list;
    TkxIntArray indices;
    rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, true, u"", u"",
                               order_keeping_ranker().tables());
    std::vector<std::u16string> want;
    for (std::int32_t i : c.order) want.push_back(input[static_cast<std::size_t>(i)].text);
    EXPECT_EQ(candidate_texts(list), want) << "top exact rank " << c.top_rank;
  }
}

// The first case sits exactly on both limits, 1500 - 1000 = 500 for the full score and 1300 - 1000
// = 300 for the suffix score. Each later case changes one condition and must leave the top in
// place.
TEST(LongFinalRanking, DeepLocalRepairTakesAClearOneCharacterGain) {
  struct Case {
    const char* note;
    std::u16string contender;
    std::int32_t full, suffix;
    bool latest_choice;
    bool top_user;
    bool moved;
  };
  const Case cases[] = {
      {"one character better by 500 and 300", u"一二三四五七", 1500, 1300, false, false, true},
      {"full score gains 499", u"一二三四五七", 1499, 1300, false, false, false},
      {"suffix gains 299", u"一二三四五七", 1500, 1299, false, false, false},
      {"two characters differ", u"一二三四八七", 1500, 1300, false, false, false},
      {"the contender is the latest choice", u"一二三四五七", 1500, 1300, true, false, false},
      {"the top is the user's", u"一二三四五七", 1500, 1300, false, true, false},
  };
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    fx.e().models.m_char_lm_long_enabled = true;
    // The middle row also differs from the top in one character but keeps equal scores, so a move
    // must pick the third row by its gain and not by its text alone.
    TkxCandidateList list = sentences({u"一二三四五六", u"一二三四五九", c.contender});
    if (c.top_user) list[0].source = cs_user;
    if (c.latest_choice) fx.provider->m_latest_choice[fx.query] = c.contender;
    pool_records_for(fx.e(), list);
    auto& records = fx.e().long_search.m_runtime_long_complete_pool_candidates;
    // A common base of 1000 makes the contender's figures readable as gains over the top.
    for (auto& r : records) {
      r.char_lm_score = 1000;
      r.char_lm_suffix_score = 1000;
    }
    records[2].source_kind = lcps_local_repair;
    records[2].char_lm_score = c.full;
    records[2].char_lm_suffix_score = c.suffix;
    TkxIntArray indices;
    rank_long_final_candidates(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, true, u"", u"",
                               order_keeping_ranker().tables());
    EXPECT_EQ(list[0].text, c.moved ? c.contender : u"一二三四五六") << c.note;
    if (c.moved) {
      // The contender is inserted at the front, not exchanged with the top: the old top drops to
      // second and the middle row to third. In input order that is {2, 3, 1}, where an exchange
      // would give {3, 2, 1}.
      EXPECT_EQ(list[1].text, u"一二三四五六") << c.note;
      EXPECT_EQ(fx.e().long_search.m_char_lm_long_pool_ranks, (std::vector<std::int32_t>{2, 3, 1})) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
