/*
 * Checks the gain of whole sentence pairs, so the sums show which rule decided each position. A
 * small callable runs the query for its syllables, splits both texts and returns the score. The
 * first test works without added dictionary words; the second adds one to show how an exact word
 * changes the verdict on 的.
 */
#include "engine/ranking/kx_ranking_context_confusions.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

struct TkxRuleGain {
  TkxDisplayFixture f{false};
  std::int32_t operator()(const std::u16string& key, const std::u16string& top, const std::u16string& candidate) {
    // The query has to run first, since the scorer reads the syllable count and the span keys from
    // the frame.
    f.query(key);
    return visible_context_rule_gain(TkxPassReach(f.e()).ranking_services(), f.frame, split_text_units(f.e(), top),
                                     split_text_units(f.e(), candidate));
  }
};

TEST(DisplayContextConfusions, EachDifferingPositionIsJudgedByTheFirstRuleThatKnowsIt) {
  struct Case {
    const char* note;
    std::u16string key, top, candidate;
    std::int32_t gain;
  };
  // Expected gains are sums over positions: 和 at positions 1 and 3 gives 2 * 32000 = 64000, and a
  // full word swap gives 2 * 70000.
  const Case cases[] = {
      {"a word swap counts at both positions", u"woyongshoujipaizhao", u"我用收集拍照", u"我用手机拍照", 140000},
      {"a swap needs the top's other character", u"woyongshoujipaizhao", u"我用收机拍照", u"我用手机拍照", 0},
      {"equal texts", u"woyongshoujipaizhao", u"我用手机拍照", u"我用手机拍照", 0},
      {"的 before a character that is no verb", u"zhejiushiwodeshu", u"这就是我地书", u"这就是我的书", 32000},
      {"的 before a verb", u"tamanmandepao", u"他慢慢地跑", u"他慢慢的跑", 0},
      {"的 at the end", u"zheshiwomende", u"这是我们地", u"这是我们的", 0},
      {"和 inside the sentence", u"niheniheta", u"你核你合他", u"你和你和他", 64000},
      {"和 at either end", u"heniheta", u"核你合他", u"和你合他", 0},
      {"光 after 星 whatever the top has", u"xingguangcanlan", u"星逛灿烂", u"星光灿烂", 18000},
      {"步 before 行 after 在", u"zaibuxingjie", u"在不行街", u"在步行街", 26000},
      {"步 before 行 after another character", u"tabuxingle", u"他不行了", u"他步行了", 0},
      {"回 before 国 is tried before 回 against 会", u"taxiangyaohuiguo", u"他想要会国", u"他想要回国", 22000},
      {"six differences count, a seventh costs 32000", u"wowowowowowowo", u"窝窝窝窝窝窝窝", u"我我我我我我我",
       6 * 22000 - 32000},
  };
  for (const Case& c : cases) {
    // A new fixture for every case keeps one query's state out of the next.
    TkxRuleGain gain;
    EXPECT_EQ(gain(c.key, c.top, c.candidate), c.gain) << c.note;
  }
}

TEST(DisplayContextConfusions, AnExactWordRightAfterDeLetsItStandBeforeAVerb) {
  TkxRuleGain gain;
  // 的 stands before the verb 跑, which alone would give 0. The entry makes 跑步 a word starting right
  // after it, so the rule pays 32000.
  gain.f.p().m_exact[u"paobu"] = {weighted_rule(u"跑步", 500)};
  EXPECT_EQ(gain(u"womendepaobu", u"我们地跑步", u"我们的跑步"), 32000);
}

}  // namespace
}  // namespace kx
