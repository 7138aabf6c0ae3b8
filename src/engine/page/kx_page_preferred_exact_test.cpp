#include "engine/page/kx_page_preferred_exact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

struct TExactTopFixture : testing::TkxPageFrameFixture {
  explicit TExactTopFixture(const std::u16string& key = u"anji", std::int32_t syllables = 2)
      : TkxPageFrameFixture(key, syllables) {
    frame.syllable_count = syllables;
  }
  // A page entry that is also an exact entry of the key with that weight
  // (none when weight is 0).
  void add(const std::u16string& text, std::int32_t weight, const std::u16string& comment = {}) {
    add_to_page({rule_candidate(text, 100, comment)});
    if (weight > 0) provider->m_exact[frame.query_key].push_back(weighted_rule(text, weight));
  }
  std::vector<std::u16string> run() {
    promote_preferred_exact_over_top(TkxPassReach(e()).page_services(), frame);
    return candidate_texts(frame.page);
  }
};

TEST(PagePreferredExact, AWeakTechnicalTopGivesWayToAPlainExactWord) {
  TExactTopFixture f;
  f.add(u"胺基", 400);
  f.add(u"暗级", 0);
  f.add(u"安吉", 380);
  EXPECT_EQ(f.run(), (std::vector<std::u16string>{u"安吉", u"胺基", u"暗级"}));
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 0, 1}));
  // A technical challenger must outweigh the technical top by 120.
  TExactTopFixture g;
  g.add(u"胺基", 400);
  g.add(u"氨基", 519);
  EXPECT_EQ(g.run().front(), u"胺基");
}

TEST(PagePreferredExact, TheTopStays) {
  struct Case {
    const char* note;
    std::u16string top;
    std::int32_t top_weight;
    std::u16string top_comment;
    std::u16string composition;
    bool user_entry;
  };
  const Case cases[] = {
      {"an exact technical word above 520", u"腺体", 600, u"", u"xianti", false},
      {"a partial top", u"腺", 0, u"ti", u"xianti", false},
      {"an apostrophe in the key", u"鲜题", 0, u"", u"xian'ti", false},
      {"a user word", u"鲜题", 0, u"", u"xianti", true},
  };
  for (const Case& c : cases) {
    TExactTopFixture f(u"xianti", 2);
    f.e().composition.m_composition_display_text = c.composition;
    f.add(c.top, c.top_weight, c.top_comment);
    f.add(u"线体", 300);
    if (c.user_entry) f.provider->m_user_entries.insert(join_key({u"xianti", c.top}));
    EXPECT_EQ(f.run().front(), c.top) << c.note;
  }
}

TEST(PagePreferredExact, AnUnknownTopGivesWayToTheBestExactChallenger) {
  // 鲜题 is no exact word and has no history: the exact words compete, a
  // chosen one ahead of a heavier one; a weak technical challenger keeps only
  // its bare weight.
  TExactTopFixture f(u"xianti", 2);
  f.add(u"鲜题", 0);
  f.add(u"腺体", 500);
  f.add(u"线体", 300);
  f.add(u"显体", 450);
  f.provider->m_query_choice_bonus[join_key({u"xianti", u"线体"})] = 2;
  f.provider->m_query_choice_bonus[join_key({u"xianti", u"腺体"})] = 9;
  EXPECT_EQ(f.run(), (std::vector<std::u16string>{u"线体", u"鲜题", u"腺体", u"显体"}));
}

TEST(PagePreferredExact, NoChallengerLeavesThePage) {
  TExactTopFixture f(u"xianti", 2);
  f.add(u"鲜题", 0);
  f.add(u"先", 0, u"ti");
  EXPECT_EQ(f.run(), (std::vector<std::u16string>{u"鲜题", u"先"}));
}

}  // namespace
}  // namespace kx
