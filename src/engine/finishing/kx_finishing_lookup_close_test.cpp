/*
 * Checks two ends of a lookup, each in debug and in release mode. One closes a lookup and compares
 * the list, the summary, the perf line and the paging with what was set before; the other passes
 * summary lines to the prefix-partial fast path and reads the flag it leaves. Both start from
 * state that differs from the expected result, so a call that writes nothing fails.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sources/kx_sources_compositions.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"
#include "engine/finishing/kx_finishing_finishers.h"
#include "engine/partials/kx_partials_head_tail.h"
#include "engine/sources/kx_sources_letters.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/finishing/kx_finishing_lookup_close.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/promotions/kx_promotions_whole_key.h"

namespace kx {
namespace {

using testing::same_candidate_rows;
using testing::TkxLookupFixture;

// A lookup closed without passes keeps m_candidates row for row, writes the
// perf line in every mode, stores the summary only in debug mode and puts the
// page and the selection back to 0.
TEST(FinishingLookupClose, KeepsTheListAndStoresTheSummaryOnlyInDebugMode) {
  struct Case {
    const char* finisher;
    void (*finish)(TkxCandidateBuildContext&, const std::u16string&);
  };
  const Case cases[] = {
      {"close_lookup_unchanged", close_lookup_unchanged},
  };
  // One complete and one partial row, so that a pass which reorders, drops or rewrites either kind
  // would show in the comparison.
  const TkxCandidateList incoming = {testing::fake_candidate(u"喜欢", 900),
                                     testing::rule_candidate(u"我", 400, u"xihuan")};
  const std::u16string summary = u"multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 stablecons=1";
  for (const bool debug_mode : {false, true}) {
    for (const Case& row : cases) {
      TkxLookupFixture f(debug_mode);
      TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
      TkxEngineState& e = f.e();
      e.candidates.m_candidates = incoming;
      // Page and selection start away from 0; otherwise a missing reset would go unnoticed.
      e.paging.m_page_index = 2;
      e.paging.m_selected_index = 3;
      // Both texts are emptied so that whatever is found after the call was written by it.
      e.last_lookup.m_last_lookup_debug_extra.clear();
      e.last_lookup.m_last_lookup_timing_info.clear();
      row.finish(ctx, summary);
      SCOPED_TRACE(std::string(row.finisher) + (debug_mode ? " debug" : " release"));
      EXPECT_TRUE(same_candidate_rows(e.candidates.m_candidates, incoming));
      EXPECT_EQ(e.last_lookup.m_last_lookup_debug_extra, debug_mode ? summary : u"");
      // Searching backwards from position 0 can match only at the start, so this tests the prefix
      // of the perf line and leaves its varying rest open.
      EXPECT_EQ(e.last_lookup.m_last_lookup_timing_info.rfind(u"perf=[lk=", 0), 0u)
          << u8(e.last_lookup.m_last_lookup_timing_info);
      EXPECT_EQ(e.paging.m_page_index, 0);
      EXPECT_EQ(e.paging.m_selected_index, 0);
    }
  }
}

// The prefix-partial flag follows the raw prefix markers of the summary line,
// which is built in every mode, so it never depends on debug mode.
TEST(FinishingFinishers, PrefixPartialFlagFollowsTheRawPrefixMarkersInEveryMode) {
  struct Case {
    std::u16string summary;
    bool flag;
  };
  // Three of the markers set the flag when they are 1; short3prefixraw does not, although it looks
  // alike, and neither does a marker with the value 0.
  const Case cases[] = {
      {u"multi=1 seg=0 shortprefixraw=1 allinit=0", true},
      {u"multi=1 short2prefixraw=1", true},
      {u"multi=1 short4prefixraw=1", true},
      {u"multi=1 short3prefixraw=1", false},
      {u"multi=1 shortprefixraw=0", false},
      {u"", false},
  };
  for (const bool debug_mode : {false, true}) {
    for (const Case& row : cases) {
      TkxLookupFixture f(debug_mode);
      TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");
      // The flag starts as the opposite of the expected value, so the call has to write it for
      // true and for false alike.
      f.e().last_lookup.m_last_lookup_prefix_partial_fast = !row.flag;
      try_prefix_partial_fast_path(ctx, row.summary, false, true, true);
      EXPECT_EQ(f.e().last_lookup.m_last_lookup_prefix_partial_fast, row.flag)
          << u8(row.summary) << (debug_mode ? " debug" : " release");
    }
  }
}

}  // namespace
}  // namespace kx
