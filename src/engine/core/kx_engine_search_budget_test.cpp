/*
 * Pins down when a search must stop, first through the pure test with explicit elapsed times, then
 * through the engine's policy with a manual clock. The fixture installs its clock as the current
 * one for the length of a test, so elapsed time is whatever the test sets between taking a start
 * tick and asking. Policy changes go through the engine's debug setter, while the incremental flag
 * is written straight into the engine state. Most checks sit on both sides of a limit, so an
 * off-by-one in the comparison or the rounding shows up.
 */
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/core/kx_engine_search_budget.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/kx_config.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

// Each row hands the elapsed time in directly, so no clock or engine takes part. The 320 ms rows
// follow the scaling: 25 percent gives 80, and 2000 percent is clamped to 1000 and gives 3200.
TEST(SearchBudget, PureTestScalesTimeLimitsAndRoundsUp) {
  struct Case {
    const char* name;
    TkxSearchBudgetMode mode;
    std::uint64_t elapsed;
    std::int64_t work, work_limit;
    std::uint64_t wall, production;
    std::int32_t scale;
    bool exhausted;
  } cases[] = {
      {"production at its limit", sbm_production, 320, 0, 0, 0, 320, 100, true},
      {"production just before", sbm_production, 319, 0, 0, 0, 320, 100, false},
      {"scale 25 quarters the limit", sbm_production, 80, 0, 0, 0, 320, 25, true},
      {"scale 25, one ms short", sbm_production, 79, 0, 0, 0, 320, 25, false},
      {"scale 2000 counts as 1000", sbm_production, 3199, 0, 0, 0, 320, 2000, false},
      {"scale 2000 counts as 1000, reached", sbm_production, 3200, 0, 0, 0, 320, 2000, true},
      {"scale below 25 counts as 25", sbm_production, 80, 0, 0, 0, 320, 1, true},
      {"1 ms at 25 percent stays 1 ms", sbm_production, 0, 0, 0, 0, 1, 25, false},
      {"1 ms at 25 percent, reached", sbm_production, 1, 0, 0, 0, 1, 25, true},
      {"production ignores the wall-clock limit", sbm_production, 5000, 0, 0, 10, 0, 100, false},
      {"wall clock reads its own limit", sbm_wall_clock, 1200, 0, 0, 1200, 0, 100, true},
      {"wall clock without a limit", sbm_wall_clock, 99999, 0, 0, 0, 320, 100, false},
      {"deterministic ignores time", sbm_deterministic, 99999, 0, 0, 1, 1, 100, false},
      {"work limit in every mode", sbm_deterministic, 0, 10, 10, 0, 0, 100, true},
      {"work below the limit", sbm_wall_clock, 0, 9, 10, 0, 0, 100, false},
      {"a work limit of 0 is none", sbm_production, 0, 1 << 30, 0, 0, 0, 100, false},
      {"an unknown mode counts as production", static_cast<TkxSearchBudgetMode>(7), 320, 0, 0, 0, 320, 100, true},
  };
  for (const Case& c : cases) {
    // Puts the row's name into a failure message, since all rows share one EXPECT line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(search_budget_exhausted(c.mode, c.elapsed, c.work, c.work_limit, c.wall, c.production, c.scale),
              c.exhausted);
  }
}

// The engine's policy over a clock the test drives.
class SearchBudgetPolicy : public ::testing::Test {
 protected:
  void SetUp() override { set_current_clock(&m_clock); }
  // The override must be undone before the fixture goes, or the current clock would be left
  // pointing at a destroyed member.
  void TearDown() override { set_current_clock(nullptr); }
  TkxEngineState& state() { return engine_state(m_engine); }

  // Starts well above 0 because a start tick of 0 means that no start is known, and a test can
  // also step 5000 ms back without wrapping below zero.
  TkxManualClock m_clock{50'000};
  TkxEngine m_engine{candidate_pipeline(), default_engine_config(), false, true,
                     std::make_unique<testing::TkxRecordingProvider>()};
};

TEST_F(SearchBudgetPolicy, ProductionLimitsOnlyIncrementalKeystrokesByTime) {
  TkxEngineState& e = state();
  const std::uint64_t start = m_clock.now_ms();
  // Far beyond the 320 ms limit, so the first false below can only come from the composition being
  // fresh.
  m_clock.advance(10'000);
  e.composition.m_composition_built_incrementally = false;
  EXPECT_FALSE(check_search_budget(e, start, 5, 0, 24, 320, true));     // a fresh composition: never by time
  EXPECT_TRUE(check_search_budget(e, start, 512, 512, 24, 320, true));  // work still counts

  e.composition.m_composition_built_incrementally = true;
  m_clock.set(start + 319);
  EXPECT_FALSE(check_search_budget(e, start, 0, 0, 24, 320, true));
  m_clock.set(start + 320);
  EXPECT_TRUE(check_search_budget(e, start, 0, 0, 24, 320, true));
  EXPECT_FALSE(check_search_budget(e, start, 0, 0, 24, 0, true));  // no production limit
  EXPECT_FALSE(check_search_budget(e, 0, 0, 0, 24, 320, true));    // no start: nothing elapsed

  m_engine.debug_set_search_budget_policy(sbm_production, 25);
  // 25 percent of 320 ms is 80 ms, so the limit is now met at a quarter of the earlier time.
  m_clock.set(start + 80);
  EXPECT_TRUE(check_search_budget(e, start, 0, 0, 24, 320, true));
}

// With use_policy false the production and wall-clock modes behave alike, by time only, while the
// deterministic mode keeps to work only; by_work and by_time hold the expected answers.
TEST_F(SearchBudgetPolicy, APlainWallClockLimitIgnoresWorkAndScale) {
  TkxEngineState& e = state();
  const std::uint64_t start = m_clock.now_ms();
  struct Case {
    TkxSearchBudgetMode mode;
    bool by_work, by_time;
  } cases[] = {{sbm_production, false, true}, {sbm_wall_clock, false, true}, {sbm_deterministic, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    m_engine.debug_set_search_budget_policy(c.mode, 25);
    // Work of 20 is over its limit of 10 while only 10 of 1200 ms have passed, so a true here
    // comes from work alone.
    m_clock.set(start + 10);
    EXPECT_EQ(check_search_budget(e, start, 20, 10, 1200, 0, false), c.by_work);
    // Scaled by 25 percent the limit would be 300 ms and long since passed; one ms short of 1200
    // must still be false.
    m_clock.set(start + 1199);
    EXPECT_FALSE(check_search_budget(e, start, 0, 10, 1200, 0, false));  // 1200 is not scaled down
    m_clock.set(start + 1200);
    EXPECT_EQ(check_search_budget(e, start, 0, 10, 1200, 0, false), c.by_time);
  }
}

TEST_F(SearchBudgetPolicy, WallClockModeLimitsEveryCompositionAndDeterministicNone) {
  TkxEngineState& e = state();
  const std::uint64_t start = m_clock.now_ms();
  e.composition.m_composition_built_incrementally = false;
  m_engine.debug_set_search_budget_policy(sbm_wall_clock, 100);
  // 96 ms meets the wall-clock limit but not the production limit of 384, and the composition is
  // fresh, so the true answer shows that neither the production rule nor its limit is used.
  m_clock.set(start + 96);
  EXPECT_TRUE(check_search_budget(e, start, 0, 512, 96, 384, true));
  EXPECT_FALSE(check_search_budget(e, start, 0, 512, 0, 384, true));  // no wall-clock limit

  m_engine.debug_set_search_budget_policy(sbm_deterministic, 100);
  e.composition.m_composition_built_incrementally = true;
  // A thousand seconds are past both time limits, yet only the step from 511 to 512 units of work
  // changes the answer.
  m_clock.set(start + 1'000'000);
  EXPECT_FALSE(check_search_budget(e, start, 511, 512, 96, 384, true));
  EXPECT_TRUE(check_search_budget(e, start, 512, 512, 96, 384, true));
}

TEST_F(SearchBudgetPolicy, ThePolicyStartsAtProductionAndClampsItsScale) {
  TkxEngineState& e = state();
  EXPECT_EQ(e.search_budget.m_search_budget_mode, sbm_production);
  EXPECT_EQ(e.search_budget.m_search_budget_scale_percent, 100);
  m_engine.debug_set_search_budget_policy(sbm_wall_clock, 5000);
  EXPECT_EQ(e.search_budget.m_search_budget_mode, sbm_wall_clock);
  // The setter stores the clamped value, so 5000 is kept as 1000 and -3 as 25.
  EXPECT_EQ(e.search_budget.m_search_budget_scale_percent, 1000);
  m_engine.debug_set_search_budget_policy(sbm_deterministic, -3);
  EXPECT_EQ(e.search_budget.m_search_budget_scale_percent, 25);
  m_engine.reset(false);
  EXPECT_EQ(e.search_budget.m_search_budget_mode, sbm_deterministic);  // survives resets
}

TEST_F(SearchBudgetPolicy, AClockBehindTheStartMeansNoTimeHasPassed) {
  TkxEngineState& e = state();
  e.composition.m_composition_built_incrementally = true;
  const std::uint64_t start = m_clock.now_ms();
  // The clock now reads 45000 against a start of 50000. An unsigned difference would wrap to a
  // huge elapsed time and stop the search at once; it has to count as 0 on both the policy path
  // and the plain path.
  m_clock.set(start - 5000);
  EXPECT_FALSE(check_search_budget(e, start, 0, 0, 24, 320, true));
  EXPECT_FALSE(check_search_budget(e, start, 0, 0, 24, 0, false));
}

}  // namespace
}  // namespace kx
