#include <gtest/gtest.h>

#include "engine/chain/kx_chain_builders.h"
#include "engine/chain/kx_chain_promotions.h"
#include "engine/chain/kx_chain_search.h"
#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::marked_slot;
using testing::slot_written;
using testing::stand_ins_that_answered;
using testing::TkxStandInCase;

TEST(ChainStandIns, FindNothingAndLeaveTheListAsItCame) {
  const std::vector<TkxStandInCase> cases = {
      {"build_dictionary_chain_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         TkxCandidate out = marked_slot();
         std::u16string path = u"#";
         return build_dictionary_chain_candidate(c, out, path) || slot_written(out) || path != u"#";
       }},
      {"build_light_chain_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         TkxCandidate out = marked_slot();
         std::u16string path = u"#";
         return build_light_chain_candidate(c, out, path) || slot_written(out) || path != u"#" ||
                !c.light_chain_candidates.empty() || c.light_chain_multi;
       }},
      {"choose_better_segmented_chain_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         TkxCandidate out = marked_slot();
         std::u16string path = u"#";
         return choose_better_segmented_chain_candidate(c, l, l.front(), u"喜欢", out, path) || slot_written(out) ||
                path != u"#";
       }},
      {"ensure_best_exact_chunk_chain_complete_candidate_visible",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         ensure_best_exact_chunk_chain_complete_candidate_visible(c, l, true, true, false);
         return false;
       }},
      {"complete_chain_with_exact_tail",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         complete_chain_with_exact_tail(c, l);
         return false;
       }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuannichipingguo"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
