#include <gtest/gtest.h>

#include "engine/lookup/testing/kx_pass_harness.h"
#include "engine/solvers/kx_solvers_lattice.h"
#include "engine/solvers/kx_solvers_sub_query.h"

namespace kx {
namespace {

using testing::stand_ins_that_answered;
using testing::TkxStandInCase;

TEST(SolversStandIns, FindNothingAndLeaveTheListAsItCame) {
  const std::vector<TkxStandInCase> cases = {
      {"ensure_best_subquery_sentence_candidate_visible",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         bool found = false;
         ensure_best_subquery_sentence_candidate_visible(c, l, found);
         return found;
       }},
      {"build_segment_path_lattice_candidates",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         build_segment_path_lattice_candidates(c, l, c.lookup_key);
         return false;
       }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuannichipingguo"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
