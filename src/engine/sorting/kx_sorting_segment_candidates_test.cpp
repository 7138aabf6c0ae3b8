#include <gtest/gtest.h>

#include "engine/lookup/testing/kx_pass_harness.h"
#include "engine/sorting/kx_sorting_segment_candidates.h"

namespace kx {
namespace {

using testing::stand_ins_that_answered;
using testing::TkxStandInCase;

TEST(SortingStandIns, FindNothingAndLeaveTheListAsItCame) {
  const std::vector<TkxStandInCase> cases = {
      {"build_segment_candidates",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         std::uint64_t path_ms = 0;
         return build_segment_candidates(c, l, true, path_ms, false) || path_ms != 0;
       }},
      {"analyze_three_syllable_partials",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         const TkxEngineState& e = c.eng();
         const auto kind = e.last_lookup.m_last_three_syllable_partial_preference_kind;
         analyze_three_syllable_partials(c);
         return e.last_lookup.m_last_three_syllable_partial_preference_kind != kind;
       }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuan"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
