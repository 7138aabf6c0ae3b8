/*
 * Runs a chain operation through the shared harness on a seven-syllable key and expects no case to
 * have answered.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::marked_slot;
using testing::slot_written;
using testing::stand_ins_that_answered;
using testing::TkxStandInCase;

TEST(ChainStandIns, FindNothingAndLeaveTheListAsItCame) {
  // Each case pairs a name with a lambda. Comparing the returned names with an empty list makes a
  // failure print the cases that answered.
  const std::vector<TkxStandInCase> cases = {
      {"ensure_best_exact_chunk_chain_complete_candidate_visible",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         ensure_best_exact_chunk_chain_complete_candidate_visible(c, l, true, true, false);
         return false;
       }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuannichipingguo"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
