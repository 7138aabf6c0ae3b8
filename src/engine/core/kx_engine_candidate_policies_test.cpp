/*
 * Pins the weight tests at their boundaries and the slot layout of the evidence array. The layout
 * test fills one feature record, converts it and compares slot by slot, then changes three fields
 * and converts again into the same array to check the zero cases.
 */
#include "engine/core/kx_engine_candidate_policies.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kx {
namespace {

// The first argument of is_dict_weight_usable matters only when the second is true, so -5 passes
// without a weight and -1 fails with one.
TEST(CandidatePolicies, DictWeightIsUnusableOnlyWhenPresentAndNotPositive) {
  EXPECT_TRUE(is_dict_weight_usable(0, false));
  EXPECT_TRUE(is_dict_weight_usable(-5, false));
  EXPECT_TRUE(is_dict_weight_usable(1, true));
  EXPECT_FALSE(is_dict_weight_usable(0, true));
  EXPECT_FALSE(is_dict_weight_usable(-1, true));
  EXPECT_TRUE(accepts_first_or_positive(-3, true));
  EXPECT_TRUE(accepts_first_or_positive(1, false));
  EXPECT_FALSE(accepts_first_or_positive(0, false));
}

TEST(CandidatePolicies, LongEvidenceMapsEveryFeatureToItsSlot) {
  TkxLongFinalRankerFeatures f;
  // From slot 12 on, each value is its own slot number, negated at 16, so two swapped assignments
  // fail at the slots concerned.
  f.candidate_score = 19;
  f.dict_weight = -7;
  f.has_dict_weight = true;
  f.source_user = true;
  f.source_pattern = false;
  f.source_local_rerank = true;
  f.source_rule_fallback = false;
  f.legacy_rank = 2;
  f.chain_rank = 3;
  f.chain_present = true;
  f.path_confidence_score = 12;
  f.path_segments = 13;
  f.path_single_segments = 14;
  f.path_max_segment_units = 15;
  f.char_lm_score = -16;
  f.char_lm_context_gain = 17;
  f.word_lm.bonus = 18;
  f.word_lm.supported_ratio = 19;
  f.word_lm.strong_ratio = 20;
  f.word_lm.zero_count = 21;
  f.complete_pool_source_kind = 22;
  f.complete_pool_rank = 23;
  f.complete_pool_substitutions = 24;
  f.complete_pool_pair_evidence = 25;
  f.complete_pool_consensus_support = 26;
  f.complete_pool_proper_name_confidence = 27;
  f.complete_pool_edge_model_score_total = 28;
  f.query_choice_bonus = 29;
  TkxCharLmLongEvidence e{};
  fill_char_lm_long_evidence(f, 150'000'000, 250'000'000, e);
  EXPECT_DOUBLE_EQ(e[0], 1.5);
  EXPECT_DOUBLE_EQ(e[1], -1.0);
  EXPECT_DOUBLE_EQ(e[2], 2);
  EXPECT_DOUBLE_EQ(e[3], 3);
  EXPECT_DOUBLE_EQ(e[4], 1);
  EXPECT_DOUBLE_EQ(e[5], std::log(20.0));
  EXPECT_DOUBLE_EQ(e[6], 0.0);  // ln(1 + max(-7, 0))
  const double expected_tail[] = {1,  1,  0,  1,  0,  12, 13, 14, 15, -16, 17, 18,
                                  19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  29};
  // Slot 7 reads expected_tail[0], and slot 29 reads the last of its 23 entries.
  for (int i = 7; i < 30; ++i) EXPECT_DOUBLE_EQ(e[i], expected_tail[i - 7]) << "slot " << i;

  f.has_dict_weight = false;
  // A positive weight with the flag off shows that slot 6 follows the flag, not the number.
  f.dict_weight = 100;
  f.candidate_score = -40;
  fill_char_lm_long_evidence(f, 0, 0, e);
  EXPECT_DOUBLE_EQ(e[5], 0.0);
  EXPECT_DOUBLE_EQ(e[6], 0.0);  // no dictionary weight
  EXPECT_DOUBLE_EQ(e[7], 0.0);
}

}  // namespace
}  // namespace kx
