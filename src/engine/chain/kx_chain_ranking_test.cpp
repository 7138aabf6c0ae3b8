#include <gtest/gtest.h>

#include <climits>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_ranking.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_state.h"

namespace kx {
namespace {

using testing::entry;
using testing::path_state;
using testing::TkxChainFixture;

// Checks the first-stage score one term at a time. A path such as 我|们|喜欢|吃饭 has two single pieces
// and two pairs, so it gets 2 * -1600 + 2 * 2400 = 1600 before any 90000 rule applies.
TEST(ChainRanking, FirstStageSegmentTermsAndSingleCharacterRules) {
  // One chain scored against its own exact entries. The expected value is the whole return value,
  // starting score included.
  struct Row {
    const char* note;
    std::u16string key;
    std::map<std::u16string, TkxCandidateList> exact;
    std::u16string path;
    std::int32_t expected;
  };
  // The 90000 rows come in near-identical pairs that isolate one condition. 不|再 gains when 不再
  // heads the buzai list and loses when 步在 does. 我|闷 loses while 我们 weighs 900 and is left alone
  // at 699, which puts the limit for a strong word at 700. In the last row the first piece uses
  // two of the six syllables and earns 2400; the next has six characters for the four syllables
  // left, so nothing more is added.
  const std::vector<Row> rows = {
      {
          "empty path: the score alone",
          u"womenxihuanchifan",
          {},
          u"",
          500,
      },
      {"two-character pieces earn 2400 each", u"womenxihuanchifan", {}, u"我们\u0003喜欢\u0003吃饭", 7200},
      {"single pieces lose 1600", u"womenxihuanchifan", {}, u"我\u0003们\u0003喜欢\u0003吃饭", -3200 + 4800},
      {"two function characters joined into the strongest pair gain 90000",
       u"buzaiwomenxihuan",
       {{u"buzai", {entry(u"不再", 900)}}},
       u"不\u0003再\u0003我们\u0003喜欢",
       -3200 + 4800 + 90000},
      {"two function characters that are not the strongest pair lose 90000",
       u"buzaiwomenxihuan",
       {{u"buzai", {entry(u"步在", 900)}}},
       u"不\u0003再\u0003我们\u0003喜欢",
       -3200 + 4800 - 90000},
      {"a single character cutting a strong word loses 90000",
       u"womenxihuanchifan",
       {{u"women", {entry(u"我们", 900)}}},
       u"我\u0003闷\u0003喜欢\u0003吃饭",
       -3200 + 4800 - 90000},
      {"the strong word below 700 is no word to cut",
       u"womenxihuanchifan",
       {{u"women", {entry(u"我们", 699)}}},
       u"我\u0003闷\u0003喜欢\u0003吃饭",
       -3200 + 4800},
      {"a piece running past the key stops the score there", u"womenxihuanchifan", {}, u"我们\u0003喜欢吃饭啊呀", 2400},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    for (const auto& [k, list] : row.exact) f.provider().m_exact[k] = list;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    // Starts at a value other than the expected 0, so the check after the call proves that the
    // function writes this output even when there is no bonus.
    std::int32_t word_lm = -1;
    TLongWordLmBoundaryStats stats;
    // Rows with a path start from 0, so their expected value is the adjustment alone. The empty
    // path needs a nonzero start to show that the score passes through unchanged.
    const std::int32_t base = row.path.empty() ? 500 : 0;
    EXPECT_EQ(compute_long_chain_first_stage_score(sc, path_state(row.path, base), word_lm, stats), row.expected)
        << row.note;
    EXPECT_EQ(word_lm, 0) << row.note;
  }
}

// Covers the unclamped sum, both clamp limits and the two cases that return 0. The term -2020 is
// 10000 * 0.202: the chain's own score counts against it here.
TEST(ChainRanking, LinearScoreIsClampedAndNeedsSixSyllables) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  TExactChunkChainState s = path_state(u"", 10000, 2);
  s.anchor_units = 2;
  // 15 * 100 + 44 * 10 - 2020 + 2194 + 2564 + 8698 * 2 + 8634 * 2 clamped.
  EXPECT_EQ(long_chain_second_stage_linear_score(sc, s, 100, 10, 2, 1, 2), 15000);
  // Dropping the anchor units and passing 0 as the largest segment removes the two products, 17396
  // and 17268. What remains is 1500 + 440 - 2020 + 2194 + 2564 = 4678, inside the limits, so the
  // separate weights become visible; with the products the sum is 39342 and is cut to 15000.
  TExactChunkChainState plain = s;
  plain.anchor_units = 0;
  EXPECT_EQ(long_chain_second_stage_linear_score(sc, plain, 100, 10, 2, 1, 0), 1500 + 440 - 2020 + 2194 + 2564);
  EXPECT_EQ(long_chain_second_stage_linear_score(sc, s, -100000, 0, 2, 0, 0), -15000);
  // A character-LM score of 100000 would give 1500000 and hit the upper limit, so a result of 0
  // can come only from the profile check. The five-syllable case below uses the same large input
  // for the same reason.
  EXPECT_EQ(long_chain_second_stage_linear_score(sc, s, 100000, 0, 0, 0, 0), 0) << "profile 0";
  TkxChainFixture five;
  // The key splits into wo, men, xi, huan and ni, one syllable short of the minimum.
  TkxChunkChainSearchContext& sc5 = five.set_up(u"womenxihuanni");
  ASSERT_EQ(sc5.syllable_count, 5);
  EXPECT_EQ(long_chain_second_stage_linear_score(sc5, s, 100000, 0, 2, 0, 0), 0);
}

// The two chains with score 0 tie, and their texts sort in the opposite order to their list
// positions, so a tie broken by text would swap them.
TEST(ChainRanking, EqualFirstStageScoresRankInListOrderUnderModelOrder) {
  TkxChainFixture f;
  f.provider().m_char_lm_ready = true;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  // Empty paths and no character-LM score: first stage = score - score * 0.202.
  std::vector<TExactChunkChainState> states = {path_state(u"", 0), path_state(u"", 0), path_state(u"", 1000)};
  states[0].text = u"甲乙丙丁戊己";
  states[1].text = u"子丑寅卯辰巳";  // sorts before the first by code units
  states[2].text = u"天地玄黄宇宙";
  rank_long_chain_states_second_stage(sc, states);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0].text, u"天地玄黄宇宙");
  EXPECT_EQ(states[0].ranker_first_stage_score, 1000 - 202);
  EXPECT_EQ(states[1].text, u"甲乙丙丁戊己") << "a tie goes by original rank, not by text";
  // Original rank is not the position in the incoming list: this chain came in first and holds
  // rank 2, because the chain with 1000 points is counted ahead of it. Among equals the incoming
  // order is kept.
  EXPECT_EQ(states[1].ranker_original_rank, 2);
  EXPECT_EQ(states[2].ranker_original_rank, 3);
  for (const TExactChunkChainState& s : states) {
    EXPECT_TRUE(s.ranker_model_ordered);
    EXPECT_TRUE(s.ranker_features_valid);
    EXPECT_EQ(s.ranker_second_stage_score, s.ranker_first_stage_score);
    EXPECT_FALSE(s.ranker_features.has_left_context);
    EXPECT_EQ(s.ranker_features.char_lm_context_gain, 0);
  }
}

// Runs the same two chains through each profile. With the linear term the regular chain gets 5000
// - 1010 = 3990 and the lineage chain 15 * 200 = 3000, so model order puts the regular chain
// first. Baseline-first order puts the lineage chain first although it scores less.
TEST(ChainRanking, ProfilesChooseTheOrder) {
  struct Row {
    const char* note;
    std::int32_t profile;
    bool char_lm;
    std::vector<std::u16string> order;
    bool model_ordered;
    std::int32_t lineage_first_stage;
  };
  // The regular chain scores 5000, the lineage chain 0 with character-LM 200.
  const std::vector<Row> rows = {
      {"default profile: model order", -1, true, {u"甲乙丙丁戊己", u"子丑寅卯辰巳"}, true, 3000},
      {"profile 1: linear term, baseline first", 1, true, {u"子丑寅卯辰巳", u"甲乙丙丁戊己"}, false, 3000},
      {"profile 0: first stage only, baseline first", 0, true, {u"子丑寅卯辰巳", u"甲乙丙丁戊己"}, false, 0},
      {"no character-LM: baseline first", 2, false, {u"子丑寅卯辰巳", u"甲乙丙丁戊己"}, false, 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    f.provider().m_char_lm_ready = row.char_lm;
    // Set in each row, also where the model is not ready. The last row then shows that the score
    // is ignored: the lineage chain stays at 0 instead of 3000.
    f.provider().m_char_lm_text[u"子丑寅卯辰巳"] = 200;
    f.e().search_budget.m_debug_long_chain_ranker_profile = row.profile;
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    std::vector<TExactChunkChainState> states = {path_state(u"", 5000), path_state(u"", 0, 0, true)};
    states[0].text = u"甲乙丙丁戊己";
    states[1].text = u"子丑寅卯辰巳";
    rank_long_chain_states_second_stage(sc, states);
    ASSERT_EQ(states.size(), 2u) << row.note;
    EXPECT_EQ(states[0].text, row.order[0]) << row.note;
    EXPECT_EQ(states[1].text, row.order[1]) << row.note;
    EXPECT_EQ(states[0].ranker_model_ordered, row.model_ordered) << row.note;
    // The lineage chain lands in a different place depending on the profile, so it is found by its
    // flag and not by index.
    const TExactChunkChainState& lineage = states[0].baseline_lineage ? states[0] : states[1];
    EXPECT_EQ(lineage.ranker_first_stage_score, row.lineage_first_stage) << row.note;
  }
}

// Traces the lexical features through one segment at the top of its list, one in second place and
// one that is missing. Their weights are 900, 800 and 0, their ranks 1, 2 and 65, and their
// margins to the top weight 0, -200 and -700.
TEST(ChainRanking, LexicalFeaturesOfThePathSegments) {
  TkxChainFixture f;
  f.provider().m_char_lm_ready = true;
  f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
  // The one-character 喜 has the highest weight but does not match the segment's length, so it
  // takes no part in rank or margin. 喜欢 is compared with 西环: rank 2, margin 800 - 1000 = -200.
  f.provider().m_exact[u"xihuan"] = {entry(u"西环", 1000), entry(u"喜", 5000), entry(u"喜欢", 800)};
  f.provider().m_exact[u"chifan"] = {entry(u"迟放", 700)};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  std::vector<TExactChunkChainState> states = {path_state(u"我们\u0003喜欢\u0003吃饭", 0, 3)};
  rank_long_chain_states_second_stage(sc, states);
  const TkxLongSecondStageFeatures& x = states[0].ranker_features;
  ASSERT_TRUE(states[0].ranker_features_valid);
  EXPECT_EQ(x.lexical_weight_sum, 1700);
  EXPECT_EQ(x.lexical_weight_min, 0);
  EXPECT_EQ(x.lexical_weight_max, 900);
  EXPECT_EQ(x.lexical_rank_sum, 1 + 2 + 65) << "喜欢 is second among the two-character entries";
  EXPECT_EQ(x.lexical_rank_max, 65);
  EXPECT_EQ(x.lexical_margin_sum, 0 - 200 - 700);
  EXPECT_EQ(x.lexical_margin_min, -700) << "a missing segment's margin is minus the top weight";
  // Ratios are in thousandths and rounded down: two of three segments are known, 2000 / 3 = 666,
  // and one of three is the top entry, 333. The means below also drop the remainder: 1700 / 3 =
  // 566 per segment and 1700 / 6 = 283 per syllable.
  EXPECT_EQ(x.lexical_known_ratio, 666);
  EXPECT_EQ(x.lexical_top_ratio, 333);
  EXPECT_EQ(x.first_segment_weight, 900);
  EXPECT_EQ(x.last_segment_weight, 0);
  EXPECT_EQ(x.lexical_weight_mean, 566);
  EXPECT_EQ(x.lexical_weight_per_unit, 283);
  EXPECT_EQ(x.segment_units_square_sum, 12);
  EXPECT_EQ(x.min_segment_units, 2);
  EXPECT_EQ(x.first_segment_units, 2);
  EXPECT_EQ(x.input_syllable_count, 6);
  EXPECT_EQ(x.word_lm.boundary_count, 2);
  EXPECT_EQ(x.word_lm.zero_count, 2);
}

// Neither chain has a boundary between pieces, yet their word-LM records differ. Code that reads
// boundary_min must therefore look at boundary_count first, since INT32_MAX here means that no
// boundary was seen.
TEST(ChainRanking, SinglePieceAndEmptyPathsInTheRuntimeRecords) {
  TkxChainFixture f;
  f.provider().m_char_lm_ready = true;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  std::vector<TExactChunkChainState> states = {path_state(u"我们喜欢吃饭", 9000, 1), path_state(u"", 0)};
  states[1].text = u"我门西环迟饭";
  states[0].retained_exact_edge_count = 0;
  rank_long_chain_states_second_stage(sc, states);
  publish_long_chain_runtime_candidates(sc, states);
  const auto& runtime = f.e().long_search.m_runtime_long_chain_candidates;
  ASSERT_EQ(runtime.size(), 2u);
  EXPECT_EQ(runtime[0].text, u"我们喜欢吃饭");
  EXPECT_EQ(runtime[0].rank, 1);
  EXPECT_TRUE(runtime[0].features_valid);
  EXPECT_EQ(runtime[0].word_lm.boundary_count, 0);
  EXPECT_EQ(runtime[0].word_lm.boundary_min, INT32_MAX) << "a single piece keeps the starting minimum";
  EXPECT_EQ(runtime[0].feature_query_key, sc.build_context->lookup_key);
  EXPECT_EQ(runtime[1].word_lm.boundary_min, 0) << "an empty path has every word-LM field 0";
  EXPECT_EQ(runtime[1].rank, 2);
  EXPECT_EQ(runtime[1].segment_path, u"");
}

// Without a ready character model the published record leaves its feature fields at 0, even
// path_segments for a chain of three pieces. The linear term is skipped too: the score stays 100 +
// 7200, with no deduction of 100 * 0.202.
TEST(ChainRanking, WithoutCharacterLmTheRuntimeRecordsCarryNoFeatures) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  f.provider().m_char_lm_text[u"我们喜欢吃饭"] = 77;  // not answered: the model is not ready
  std::vector<TExactChunkChainState> states = {path_state(u"我们\u0003喜欢\u0003吃饭", 100, 3)};
  rank_long_chain_states_second_stage(sc, states);
  publish_long_chain_runtime_candidates(sc, states);
  const auto& runtime = f.e().long_search.m_runtime_long_chain_candidates;
  ASSERT_EQ(runtime.size(), 1u);
  EXPECT_FALSE(runtime[0].features_valid);
  EXPECT_EQ(runtime[0].char_lm_score, 0);
  EXPECT_EQ(runtime[0].path_segments, 0);
  EXPECT_EQ(runtime[0].first_stage_score, 100 + 7200);
  EXPECT_EQ(runtime[0].second_stage_score, 100 + 7200);
}

// Publishes three lists in turn through one context. The runtime list is replaced each time, while
// a debug list that contains the recall target survives a later list without it.
TEST(ChainRanking, DebugListKeepsAnEarlierTarget) {
  TkxChainFixture f;
  f.e().debug.m_debug_target_recall_text = u"我们喜欢吃饭";
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  std::vector<TExactChunkChainState> empty;
  rank_long_chain_states_second_stage(sc, empty);
  publish_long_chain_runtime_candidates(sc, empty);
  EXPECT_TRUE(f.e().long_search.m_runtime_long_chain_candidates.empty());
  EXPECT_TRUE(f.e().debug.m_debug_long_chain_candidates.empty());

  // First-stage scores are 100 + 7200 = 7300 for the target and 50 + 7200 = 7250 for the other
  // chain. The lineage flag alone moves the lower one to the front, which gives the target final
  // rank 2.
  std::vector<TExactChunkChainState> with_target = {path_state(u"我们\u0003喜欢\u0003吃饭", 100, 3),
                                                    path_state(u"我们\u0003西环\u0003吃饭", 50, 3, true)};
  rank_long_chain_states_second_stage(sc, with_target);
  publish_long_chain_runtime_candidates(sc, with_target);
  const auto& debug = f.e().debug.m_debug_long_chain_candidates;
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0].text, u"我们西环吃饭") << "baseline-first without character-LM scores";
  EXPECT_FALSE(debug[0].target);
  EXPECT_TRUE(debug[1].target);
  EXPECT_EQ(debug[1].final_rank, 2);
  EXPECT_EQ(debug[1].promotion_rank, 0);
  // No exact entries were supplied, so each of the three segments counts as missing with rank 65.
  // The debug rows carry these features even though the character model is not ready.
  EXPECT_EQ(debug[0].features.lexical_rank_sum, 65 * 3);

  std::vector<TExactChunkChainState> without = {path_state(u"我们\u0003西环\u0003迟饭", 100, 3)};
  rank_long_chain_states_second_stage(sc, without);
  publish_long_chain_runtime_candidates(sc, without);
  EXPECT_EQ(f.e().debug.m_debug_long_chain_candidates.size(), 2u) << "the list with the target stays";
  EXPECT_EQ(f.e().long_search.m_runtime_long_chain_candidates.size(), 1u);
}

// Guards against debug rows drifting away from what was ranked: each row must equal the state at
// the same index after ranking, feature record included.
TEST(ChainRanking, DebugRowsCarryTheFeaturesTheRankingScored) {
  for (const bool left_context : {false, true}) {
    SCOPED_TRACE(left_context ? "with a left context" : "without a left context");
    TkxChainFixture f;
    f.provider().m_char_lm_ready = true;
    f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
    f.provider().m_exact[u"xihuan"] = {entry(u"西环", 1000), entry(u"喜欢", 800)};
    f.provider().m_exact[u"chifan"] = {entry(u"迟放", 700), entry(u"吃饭", 650)};
    f.provider().m_char_lm_text[u"我们喜欢吃饭"] = 1234;
    f.provider().m_char_lm_suffix[u"我们喜欢吃饭"] = 77;
    f.provider().m_char_lm_text[u"我们西环吃饭"] = 345;
    f.provider().m_path_bonus[testing::join_key({u"womenxihuanchifan", u"我们\u0003喜欢\u0003吃饭"})] = 55;
    if (left_context) f.e().left_context.m_left_context = u"今天";
    f.e().debug.m_debug_target_recall_text = u"我们喜欢吃饭";
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    // The first and third chains spell the same text with different cuts. Both must survive
    // ranking as separate rows, and both count as the target, because the target is matched by
    // text and not by path.
    std::vector<TExactChunkChainState> states = {path_state(u"我们\u0003喜欢\u0003吃饭", 100, 3),
                                                 path_state(u"我们\u0003西环\u0003吃饭", 50, 3, true),
                                                 path_state(u"我\u0003们\u0003喜欢吃饭", 20, 3)};
    states[1].retained_exact_edge_count = 2;
    states[1].retained_exact_edge_position = 1;
    states[1].retained_exact_edge_units = 2;
    states[1].retained_exact_edge_rank = 3;
    states[1].retained_exact_edge_top_weight = 1000;
    // Does not fit in 32 bits, so a narrowing copy into the debug row would show as a mismatch.
    states[1].retained_exact_edge_confidence = 12345678901LL;
    states[2].has_anchor = true;
    states[2].anchor_units = 4;
    rank_long_chain_states_second_stage(sc, states);
    publish_long_chain_runtime_candidates(sc, states);
    const auto& debug = f.e().debug.m_debug_long_chain_candidates;
    // Stops the test on a size mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(debug.size(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
      const TExactChunkChainState& s = states[i];
      const TkxLongChainCandidateDebug& d = debug[i];
      ASSERT_TRUE(s.ranker_features_valid);
      EXPECT_TRUE(d.features == s.ranker_features) << "row " << i;
      EXPECT_EQ(d.original_rank, s.ranker_original_rank);
      EXPECT_EQ(d.final_rank, static_cast<std::int32_t>(i) + 1);
      EXPECT_EQ(d.order_score, s.ranker_first_stage_score);
      EXPECT_EQ(d.first_stage_score, s.ranker_first_stage_score);
      EXPECT_EQ(d.second_stage_score, s.ranker_second_stage_score);
      EXPECT_EQ(d.retained_exact_edge_count, s.retained_exact_edge_count);
      EXPECT_EQ(d.retained_exact_edge_position, s.retained_exact_edge_position);
      EXPECT_EQ(d.retained_exact_edge_units, s.retained_exact_edge_units);
      EXPECT_EQ(d.retained_exact_edge_rank, s.retained_exact_edge_rank);
      EXPECT_EQ(d.retained_exact_edge_top_weight, s.retained_exact_edge_top_weight);
      EXPECT_EQ(d.retained_exact_edge_confidence, s.retained_exact_edge_confidence);
      EXPECT_EQ(d.text, trim(s.text));
      EXPECT_EQ(d.segment_path, s.path);
      EXPECT_EQ(d.target, d.text == u"我们喜欢吃饭");
    }
    // The scored features themselves, for the chain of three words.
    const TkxLongChainCandidateDebug* words = nullptr;
    // Looks the row up by path because the text is shared by two chains and the ranked position is
    // not fixed here.
    for (const TkxLongChainCandidateDebug& d : debug)
      if (d.segment_path == u"我们\u0003喜欢\u0003吃饭") words = &d;
    ASSERT_NE(words, nullptr);
    const TkxLongSecondStageFeatures& x = words->features;
    EXPECT_EQ(x.char_lm_score, 1234);
    EXPECT_EQ(x.char_lm_suffix_score, 77);
    EXPECT_EQ(x.has_left_context, left_context);
    EXPECT_EQ(x.query_path_bonus, 55);
    EXPECT_EQ(x.lexical_weight_sum, 900 + 800 + 650);
    // 吃饭 weighs 650 and stands behind 迟放 with 700, so it has rank 2, as 喜欢 does behind 西环.
    EXPECT_EQ(x.lexical_rank_sum, 1 + 2 + 2);
    EXPECT_EQ(x.segments, 3);
    EXPECT_EQ(x.multi_segments, 3);
    // The chain's score of 100 over three segments, rounded down; the first-stage adjustments are
    // not part of it.
    EXPECT_EQ(x.score_per_segment, 33);
  }
}

}  // namespace
}  // namespace kx
