#include "engine/roads/kx_roads_visible_promotions.h"

#include <gtest/gtest.h>

#include <string>

#include "common/kx_text.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "platform/kx_clock.h"
#include "platform/testing/kx_clock_guard.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;

TEST(VisiblePromotions, AVeryLongKeyWithACompleteTopOnlyNotesTheSkip) {
  TkxLookupFixture f(true);
  // 25 syllables.
  const std::u16string key = u"woxihuannimenxihuanwomataxihuanwomenmawoxihuannimenxihuanwomata";
  TkxCandidateBuildContext& ctx = f.set_up(key);
  ASSERT_EQ(ctx.syllable_count, 25);
  std::u16string text;
  for (int i = 0; i < 25; ++i) text += u"我";
  const TkxCandidateList incoming = {word(text, 500), word(u"我", 500, u"xihuan")};
  TkxCandidateList list = incoming;
  f.e().last_lookup.m_last_full_path_debug_info.clear();
  run_visible_promotions(ctx, list);
  EXPECT_TRUE(testing::same_candidate_rows(list, incoming));
  EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info, u" tpvrs=[skip-long-complete-postprocess]");
}

TEST(VisiblePromotions, TheBudgetSkipsLongIncrementalKeysOnTheInjectedClock) {
  struct Case {
    const char* note;
    TkxSearchBudgetMode mode;
    bool incremental;
    std::uint64_t elapsed;
    bool skipped;
    std::int32_t scale = 100;
  };
  const Case cases[] = {
      {"production: 320 ms since the lookup began", sbm_production, true, 320, true},
      {"production: 319 ms", sbm_production, true, 319, false},
      {"production scaled to 50 %: 160 ms", sbm_production, true, 160, true, 50},
      {"production scaled to 50 %: 159 ms", sbm_production, true, 159, false, 50},
      {"production: a composition not typed key by key", sbm_production, false, 5000, false},
      {"wall clock: 1200 ms", sbm_wall_clock, true, 1200, true},
      {"wall clock: 1199 ms", sbm_wall_clock, true, 1199, false},
      {"deterministic never", sbm_deterministic, true, 100000, false},
  };
  for (const Case& c : cases) {
    TkxManualClock clock(5000);
    TkxClockGuard guard(clock);
    TkxLookupFixture f(true);
    debug_set_search_budget_policy(f.e(), c.mode, c.scale);
    // 12 syllables of full pinyin: a delayed sentence key.
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuannimenxihuanwomataxihuan");
    ASSERT_EQ(ctx.syllable_count, 12) << c.note;
    ctx.delayed_segment_key = true;
    f.e().composition.m_composition_built_incrementally = c.incremental;
    ctx.start_tick = clock.now_ms();
    clock.advance(c.elapsed);
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    TkxCandidateList list = {word(u"我", 500, u"xihuan")};
    run_visible_promotions(ctx, list);
    const std::u16string& notes = f.e().last_lookup.m_last_full_path_debug_info;
    EXPECT_EQ(notes.find(u" tpvrs=[skip-budget]") != std::u16string::npos, c.skipped) << c.note << u8(notes);
    // Without the skip the whole-key resolution runs and is timed (the
    // injected clock stands still during the pass).
    EXPECT_EQ(notes.find(u" tpvrs=0") != std::u16string::npos, !c.skipped) << c.note << u8(notes);
  }
}

// A road's row runs the rows as a group: up to 10 syllables the five short
// promotions, each timed; over 10 the long key's window-supported top alone,
// or its skip note once its own budget (production time here) is spent. The
// injected clock stands still, so every field reads 0.
TEST(VisiblePromotions, TheKeysLengthAndTheLongTopsBudgetChooseTheTimedRows) {
  struct Case {
    const char* note;
    const char16_t* key;
    std::int32_t syllables;
    std::uint64_t elapsed;
    const char* fields;
    const char* rows;
  };
  const Case cases[] = {
      {"four syllables", u"woxihuanni", 4, 0, " tpvrs=0 tpvfull=0 tpvsup=0 tpprom=0 tplock=0",
       "visible > visible-budget > visible-resolved-query > visible-full-window > visible-window-support > "
       "visible-window-top > visible-locked-complete"},
      {"twelve syllables", u"woxihuannimenxihuanwomataxihuan", 12, 0, " tpvrs=0 tppromlg=0",
       "visible > visible-budget > visible-resolved-query > visible-long-top-budget > visible-long-window-top"},
      {"twelve syllables, 320 ms spent", u"woxihuannimenxihuanwomataxihuan", 12, 320, " tpvrs=0 tppromlg=[skip-budget]",
       "visible > visible-budget > visible-resolved-query > visible-long-top-budget > visible-long-top-skip"},
  };
  static constexpr TkxSequenceRow rows[] = {{.name = "visible", .run = group_rows<kx_visible_promotion_rows>}};
  for (const Case& c : cases) {
    TkxManualClock clock(5000);
    TkxClockGuard guard(clock);
    TkxLookupFixture f(true);
    debug_set_search_budget_policy(f.e(), sbm_production, 100);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    ASSERT_EQ(ctx.syllable_count, c.syllables) << c.note;
    f.e().composition.m_composition_built_incrementally = true;
    // Not a delayed key: the first budget, which skips every row, is not asked.
    ctx.delayed_segment_key = false;
    ctx.start_tick = clock.now_ms();
    clock.advance(c.elapsed);
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    ctx.road_trace.clear();
    TkxCandidateList list = {word(u"我", 500, u"xihuan")};
    TkxSequenceFrame frame{.ctx = ctx, .out = list};
    EXPECT_FALSE(run_sequence(rows, std::size(rows), frame)) << c.note;
    // The fields from the first stage on (the resolved query notes its miss
    // before its field).
    const std::u16string& notes = f.e().last_lookup.m_last_full_path_debug_info;
    const std::size_t first = notes.find(u" tpvrs");
    ASSERT_NE(first, std::u16string::npos) << c.note << u8(notes);
    EXPECT_EQ(u8(notes.substr(first)), c.fields) << c.note;
    EXPECT_EQ(testing::spelt_trace(ctx.road_trace), c.rows) << c.note;
  }
}

}  // namespace
}  // namespace kx
