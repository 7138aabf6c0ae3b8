#include "engine/roads/kx_roads_early_typo.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::TkxLookupFixture;

// A bare initial after full syllables: the dangling rows end the lookup with
// the head spelled and the rest of the composition as its comment.
TEST(LookupEarlyTypo, TheDanglingRowsPutTheHeadBeforeTheBareInitialOnTop) {
  using Row = bool (*)(TkxCandidateBuildContext&);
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
      ASSERT_TRUE(c.row(ctx)) << c.marker;
      const TkxCandidateList& list = f.e().candidates.m_candidates;
      ASSERT_FALSE(list.empty()) << c.marker;
      EXPECT_EQ(list[0].text, c.top) << c.marker;
      EXPECT_EQ(list[0].comment, c.comment) << c.marker;
      EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra.find(u16(c.marker)) != std::u16string::npos, debug)
          << c.marker;
    }
  }
}

}  // namespace
}  // namespace kx
