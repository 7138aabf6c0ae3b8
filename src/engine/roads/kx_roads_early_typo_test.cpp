#include "engine/roads/kx_roads_early_typo.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/roads/kx_roads_early_steps.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::TkxLookupFixture;

// A bare initial after full syllables: the dangling rows' exits answer the
// summary line with the head spelled and the rest of the composition as its
// comment on top, and finish nothing; their finisher then ends the lookup.
TEST(LookupEarlyTypo, TheDanglingRowsPutTheHeadBeforeTheBareInitialOnTop) {
  using Row = TkxRowExit (*)(TkxCandidateBuildContext&);
  struct Case {
    const char* marker;
    Row row;
    std::u16string composition;
    std::u16string top;
    std::u16string comment;
  };
  const Case cases[] = {
      {"danglingprefixfast=1", row_dangling_prefix_long, u"wonxihuanchi", u"我", u"nxihuanchi"},
      {"shortdanglingfast=1", row_dangling_prefix_short, u"womenxhao", u"我们", u"xhao"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(debug);
      f.provider->m_exact[u"wo"] = {fake_candidate(u"我", 800)};
      f.provider->m_exact[u"women"] = {fake_candidate(u"我们", 900)};
      TkxCandidateBuildContext& ctx = f.set_up(c.composition);
      const TkxRowExit line = c.row(ctx);
      ASSERT_TRUE(line.has_value()) << c.marker;
      EXPECT_NE(line->find(u16(c.marker)), std::u16string::npos) << c.marker << ": " << u8(*line);
      EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty()) << c.marker << ": the exit finishes nothing";
      EXPECT_TRUE(f.e().last_lookup.m_last_lookup_debug_extra.empty()) << c.marker;
      finish_inline_line(ctx, *line);
      const TkxCandidateList& list = f.e().candidates.m_candidates;
      ASSERT_FALSE(list.empty()) << c.marker;
      EXPECT_EQ(list[0].text, c.top) << c.marker;
      EXPECT_EQ(list[0].comment, c.comment) << c.marker;
      EXPECT_FALSE(f.e().last_lookup.m_last_lookup_timing_info.empty()) << c.marker;
      EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra.find(u16(c.marker)) != std::u16string::npos, debug)
          << c.marker;
    }
  }
}

// A row whose shape does not hold answers none and leaves the list alone.
TEST(LookupEarlyTypo, ARowWhoseKeyDoesNotFitGoesOn) {
  TkxLookupFixture f(/*debug_mode=*/true);
  f.provider->m_exact[u"wo"] = {fake_candidate(u"我", 800)};
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuan");  // full pinyin, no bare initial
  EXPECT_FALSE(row_dangling_prefix_short(ctx).has_value());
  EXPECT_FALSE(row_trailing_initial_prefix_three(ctx).has_value());
  EXPECT_FALSE(row_trailing_initial_prefix(ctx).has_value());
  EXPECT_TRUE(f.e().candidates.m_candidates.empty());
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty());
}

}  // namespace
}  // namespace kx
