#include "engine/core/kx_engine_text_bonuses.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct TextBonusesFixture : testing::TkxPinnedEngine<> {
  TextBonusesFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// A text the session committed three times of late earns the session's bonus
// through the handle, as through the engine, and a text it never committed
// earns none; the other bonuses answer as the engine's.
TEST(EngineTextBonuses, TheSessionsCommitsEarnItsBonus) {
  TextBonusesFixture fx;
  fx.e().session.m_session_commit_serial = 10;
  fx.e().session.m_session_text_counts[u"你好"] = 3;
  fx.e().session.m_session_text_last_seen[u"你好"] = 9;
  fx.e().last_lookup.m_last_lookup_key = u"nihao";
  const TkxTextBonuses bonuses(fx.e());
  ASSERT_TRUE(bonuses.attached());
  const std::int32_t committed = bonuses.session_text_bonus(u"你好");
  EXPECT_GT(committed, 0);
  EXPECT_EQ(committed, session_text_bonus(fx.e(), u"你好"));
  EXPECT_EQ(bonuses.session_text_bonus(u"拟好"), 0);
  for (const std::u16string text : {u"你好", u"拟好"}) {
    EXPECT_EQ(bonuses.context_bonus(text), context_bonus(fx.e(), text));
    EXPECT_EQ(bonuses.query_choice_bonus(text), query_choice_bonus(fx.e(), text));
    EXPECT_EQ(bonuses.latest_choice_bonus(text), context_query_latest_choice_bonus(fx.e(), text));
  }
}

// Without an engine a text earns no bonus.
TEST(EngineTextBonuses, WithoutAnEngineNoTextEarnsABonus) {
  const TkxTextBonuses bonuses;
  EXPECT_FALSE(bonuses.attached());
  EXPECT_EQ(bonuses.context_bonus(u"你好"), 0);
  EXPECT_EQ(bonuses.query_choice_bonus(u"你好"), 0);
  EXPECT_EQ(bonuses.session_text_bonus(u"你好"), 0);
  EXPECT_EQ(bonuses.latest_choice_bonus(u"你好"), 0);
}

}  // namespace
}  // namespace kx
