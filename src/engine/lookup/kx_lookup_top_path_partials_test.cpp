/*
 * Runs the top-path prefix partial pass through the shared harness on one key and expects no case
 * to be reported; the lambda returns false because the pass itself returns nothing.
 */
#include <gtest/gtest.h>

#include "engine/lookup/kx_lookup_top_path_partials.h"
#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::stand_ins_that_answered;
using testing::TkxStandInCase;

TEST(LookupTopPathPartials, StandInLeavesTheListAsItCame) {
  const std::vector<TkxStandInCase> cases = {
      {"add_top_path_segment_prefix_partials",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         add_top_path_segment_prefix_partials(c, l);
         return false;
       }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuanni"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
