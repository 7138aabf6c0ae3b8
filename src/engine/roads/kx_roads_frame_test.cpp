#include <gtest/gtest.h>

#include <string>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/roads/kx_roads_frame.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::find_candidate;
using testing::rule_candidate;
using testing::TkxLookupFixture;

// The stable-prefix page replaces the list it is given: the safe fragment
// leads, and behind it come the first syllable's single characters as
// partials (none where the store has no characters for it).
TEST(RoadFrame, TheStablePrefixPageLeadsWithTheFragmentAlone) {
  const TkxCandidate fragment = rule_candidate(u"你好", 900, u"shijie");
  for (const bool with_characters : {false, true}) {
    TkxLookupFixture f(/*debug_mode=*/false);
    if (with_characters) f.provider->m_lookup[u"ni"] = {fake_candidate(u"你", 900), fake_candidate(u"泥", 300)};
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoshijie");
    ASSERT_EQ(ctx.syllable_count, 4);
    TkxCandidateList list = {fake_candidate(u"你好世界", 900), rule_candidate(u"拟", 5, u"haoshijie")};
    place_stable_prefix(ctx, list, fragment);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().text, fragment.text) << with_characters;
    EXPECT_EQ(list.front().comment, fragment.comment) << with_characters;
    EXPECT_EQ(find_candidate(list, u"你好世界"), nullptr) << "the list given is replaced";
    EXPECT_EQ(find_candidate(list, u"拟"), nullptr) << "the list given is replaced";
    if (!with_characters) {
      EXPECT_EQ(list.size(), 1u);
      continue;
    }
    const TkxCandidate* single = find_candidate(list, u"你");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->comment, u"haoshijie");
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_FALSE(list[i].comment.empty()) << u8(list[i].text);
  }
}

}  // namespace
}  // namespace kx
