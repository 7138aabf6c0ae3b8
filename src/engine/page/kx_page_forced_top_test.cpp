/*
 * Runs forced top placement on small pages for the three-syllable key "womenqu" and compares the
 * resulting order of texts. The fixture stores the forced top as visible state, each test fills
 * the page, and run() places and returns the texts. The cases cover partial and complete tops, the
 * LM prefix flag, later pages, empty and full pages, and a protected user entry.
 */
#include "engine/page/kx_page_forced_top.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

struct TForcedFixture : testing::TkxPageFrameFixture {
  TForcedFixture(const TkxCandidate& forced, bool lm_prefix = false) : TkxPageFrameFixture(u"womenqu", 3) {
    TkxVisibleCacheState& v = e().visible;
    v.m_has_forced_visible_top_candidate = true;
    v.m_forced_visible_top_candidate = forced;
    v.m_forced_visible_top_from_incremental_lm_prefix = lm_prefix;
    // Composition text and lookup key both equal the fixture's key, so the forced top belongs to
    // the composition being paged.
    v.m_forced_visible_top_composition_text = u"womenqu";
    v.m_forced_visible_top_lookup_key = u"womenqu";
  }
  std::vector<std::u16string> run() {
    place_forced_visible_top(TkxPassReach(e()).page_services(), frame);
    // Every placement path has to keep one source index per page entry, so this is checked on each
    // run.
    EXPECT_EQ(frame.page.size(), frame.page_sources.size());
    return candidate_texts(frame.page);
  }
};

TEST(PageForcedTop, TheForcedTopOrWhatExtendsItGoesFirst) {
  struct Case {
    const char* note;
    TkxCandidate forced;
    bool lm_prefix;
    std::int32_t page_index;
    std::vector<std::u16string> page;
  };
  // The page 他们去, 我 (menqu), 我们 (qu), 我们去.
  const Case cases[] = {
      {"a complete top goes first",
       rule_candidate(u"你们去", 1),
       false,
       0,
       {u"你们去", u"他们去", u"我", u"我们", u"我们去"}},
      {"a partial top on the page moves first",
       rule_candidate(u"我", 1, u"menqu"),
       false,
       0,
       {u"我", u"他们去", u"我们", u"我们去"}},
      {"a later page", rule_candidate(u"你们去", 1), false, 1, {u"他们去", u"我", u"我们", u"我们去"}},
  };
  // In the second case 我们去 starts with 我 but does not go first: without an LM prefix a complete
  // entry cannot start a match. 我 is then found at index 1 and moved up. The last case expects the
  // page unchanged, because its page index is 1.
  for (const Case& c : cases) {
    TForcedFixture f(c.forced, c.lm_prefix);
    f.e().paging.m_page_index = c.page_index;
    f.add_to_page({rule_candidate(u"他们去", 1), rule_candidate(u"我", 1, u"menqu"), rule_candidate(u"我们", 1, u"qu"),
                   rule_candidate(u"我们去", 1)});
    EXPECT_EQ(f.run(), c.page) << c.note;
  }
}

TEST(PageForcedTop, AnIncrementalPrefixTopStaysSecondBehindItsExtension) {
  TForcedFixture f(rule_candidate(u"我", 1, u"menqu"), true);
  f.add_to_page({rule_candidate(u"他们去", 1), rule_candidate(u"我们去", 1)});
  EXPECT_EQ(f.run(), (std::vector<std::u16string>{u"我们去", u"我", u"他们去"}));
  // 我们去 keeps its source 1 and 他们去 its source 0; 我 was inserted and is not in the candidate list,
  // hence -1.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{1, -1, 0}));
}

TEST(PageForcedTop, AfterAnIncrementalPrefixABaseEntryOfTheKeyExtendsTheTop) {
  // 他们去 does not start with 我 and is no exact entry of the key; as a base
  // entry of it, it extends the forced top and leads the page.
  TForcedFixture f(rule_candidate(u"我", 1, u"menqu"), true);
  // Without this entry 他们去 would have no exact backing. 你 cannot extend the top, since it reads
  // one character, no more than 我 does.
  f.provider->m_base_entries.insert(testing::join_key({u"womenqu", u"他们去"}));
  f.add_to_page({rule_candidate(u"你", 1, u"menqu"), rule_candidate(u"他们去", 1)});
  EXPECT_EQ(f.run(), (std::vector<std::u16string>{u"他们去", u"我", u"你"}));
}

TEST(PageForcedTop, AnEmptyOrFullPage) {
  TForcedFixture empty(rule_candidate(u"你们去", 1));
  EXPECT_EQ(empty.run(), (std::vector<std::u16string>{u"你们去"}));
  TForcedFixture full(rule_candidate(u"你们去", 1));
  const char16_t* const texts[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};
  for (const char16_t* t : texts) full.add_to_page({rule_candidate(t, 1)});
  const std::vector<std::u16string> page = full.run();
  ASSERT_EQ(page.size(), 9u);
  EXPECT_EQ(page.front(), u"你们去");
  // Nine entries stay nine: the new head pushes the last one, 九, off the page.
  EXPECT_EQ(page.back(), u"八");
}

TEST(PageForcedTop, AProtectedUserTopIsNeverDisplaced) {
  TForcedFixture f(rule_candidate(u"你们去", 1));
  // The exact full candidate with the same text backs the user entry, so the forced top is not
  // placed at all.
  f.frame.exact_full_candidates = {weighted_rule(u"我们去", 1)};
  f.add_to_page({user_candidate(u"我们去", 1), rule_candidate(u"他们去", 1)});
  EXPECT_EQ(f.run(), (std::vector<std::u16string>{u"我们去", u"他们去"}));
}

}  // namespace
}  // namespace kx
