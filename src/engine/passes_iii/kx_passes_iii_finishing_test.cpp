/*
 * Checks two things about these passes: a case table runs passes that should find nothing, and a
 * second test runs the finishing step and reads the perf line it writes. Each table entry pairs a
 * name with a lambda that returns true when the pass gave an answer or left a trace outside the
 * list. The harness runs the entries and hands back names, and the test expects none. The second
 * test drives a fixture directly, once per debug mode.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/lookup/testing/kx_pass_harness.h"
#include "engine/passes_iii/kx_passes_iii_early_exits.h"
#include "engine/passes_iii/kx_passes_iii_finishing.h"
#include "engine/passes_iii/kx_passes_iii_full_query.h"
#include "engine/passes_iii/kx_passes_iii_oracle.h"
#include "engine/passes_iii/kx_passes_iii_top_promotions.h"
#include "engine/passes_iii/kx_passes_iii_windows.h"
#include "engine/passes_iii/kx_passes_iii_wrappers.h"

namespace kx {
namespace {

using testing::marked_slot;
using testing::same_candidate_rows;
using testing::slot_written;
using testing::stand_in_incoming_list;
using testing::stand_ins_that_answered;
using testing::TkxLookupFixture;
using testing::TkxStandInCase;

// A pass that gains real behaviour on this input shows up here by name, so its entry has to leave
// the table or change along with the body.
TEST(PassesIIIStandIns, FindNothingAndLeaveTheListAsItCame) {
  const std::vector<TkxStandInCase> cases = {
      {"build_segment_candidates_timed",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         // The timers count as an answer too: a run that returned false but recorded segment or
         // path time would still be reported.
         return build_segment_candidates_timed(c, l, true, false) || c.segment_ms != 0 || c.path_ms != 0;
       }},
      {"cap_candidates_per_kind",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         cap_candidates_per_kind(c, l);
         // A void pass has no result to test, so the fixed false leaves the list as the only place
         // where its effect can show.
         return false;
       }},
      {"try_budget_early_exit",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         // The timing line is cleared first, so text left by set-up cannot be mistaken for a
         // status written by the early exit.
         c.eng().last_lookup.m_last_lookup_timing_info.clear();
         return try_budget_early_exit(c, u"status") || !c.eng().last_lookup.m_last_lookup_timing_info.empty();
       }},
      {"try_incremental_early_exit",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         c.eng().last_lookup.m_last_lookup_timing_info.clear();
         return try_incremental_early_exit(c, u"status", true, 0) ||
                !c.eng().last_lookup.m_last_lookup_timing_info.empty();
       }},
      {"build_learned_choice_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList&) {
         // The slot is filled with a marker beforehand, which exposes a pass that writes its
         // output and still returns false.
         TkxCandidate out = marked_slot();
         return build_learned_choice_candidate(c, out) || slot_written(out);
       }},
      {"promote_strict_oracle_sentence",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) { return promote_strict_oracle_sentence(c, l); }},
      {"promote_window_supported_candidate",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         promote_window_supported_candidate(c, l);
         return false;
       }},
      {"ensure_short_exact_tail_completion_visible",
       [](TkxCandidateBuildContext& c, TkxCandidateList& l) {
         ensure_short_exact_tail_completion_visible(c, l);
         return false;
       }},
  };
  EXPECT_EQ(stand_ins_that_answered(cases, u"woxihuanni"), std::vector<std::string>{});
}

// Every route ends with the finishing passes, and the perf line they write is
// there in every mode; with no pass built the candidates stay as they are.
TEST(PassesIIIFinishing, WritesThePerfLineInEveryModeAndKeepsTheCandidates) {
  for (const bool debug_mode : {false, true}) {
    // A new fixture per round keeps the first mode's engine state out of the second.
    TkxLookupFixture f(debug_mode);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
    TkxEngineState& e = f.e();
    e.candidates.m_candidates = stand_in_incoming_list();
    e.last_lookup.m_last_lookup_timing_info.clear();
    // Hits and misses differ on purpose: swapped counters would print 4/3 and fail the search
    // below.
    ctx.cache_hits = 3;
    ctx.cache_misses = 4;
    finish_lookup_passes(ctx);
    const std::u16string& line = e.last_lookup.m_last_lookup_timing_info;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test,
    // not a search of the whole line.
    EXPECT_EQ(line.rfind(u"perf=[lk=", 0), 0u) << u8(line);
    EXPECT_NE(line.find(u" cache=3/4 "), std::u16string::npos) << u8(line);
    EXPECT_TRUE(same_candidate_rows(e.candidates.m_candidates, stand_in_incoming_list()));
  }
}

}  // namespace
}  // namespace kx
