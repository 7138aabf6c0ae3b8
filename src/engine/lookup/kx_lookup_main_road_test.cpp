/*
 * Checks the main road by itself and as part of the cascade. A table of cases is driven through
 * run_road, which adapts the road to the list-in, list-out shape run_pass_case takes. The cascade
 * test starts one level higher and reads the two name fields in the build context, which tell the
 * stage and the step that ended the lookup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/lookup/kx_lookup_cascade.h"
#include "engine/lookup/kx_lookup_main_road.h"
#include "engine/lookup/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::TkxLookupFixture;
using testing::TkxPassCase;

// Copies each name into a std::string, so the comparison below goes by content and not by the
// address of the literal.
std::vector<std::string> step_names() {
  std::size_t count = 0;
  const TkxMainRoadStep* steps = main_road_steps(count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(steps[i].name);
  return names;
}

// Pins the table's names, order and length together: a step added to the road fails here until the
// expected list names it too.
TEST(LookupMainRoad, TheTableHoldsTheStandInStepOnly) {
  EXPECT_EQ(step_names(), (std::vector<std::string>{"provider-list"}));
}

// The main road as a pass: the incoming list is the engine's list when the
// road starts, the road leaves its answer there.
void run_road(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  ctx.engine->candidates.m_candidates = list;
  // ASSERT_TRUE leaves this helper alone, not the calling test. The list then keeps its incoming
  // content, and the case's comparison still runs on it.
  ASSERT_TRUE(run_main_road(ctx));
  EXPECT_STREQ(ctx.ended_at_main_road_step, "provider-list");
  list = ctx.engine->candidates.m_candidates;
}

TEST(LookupMainRoad, TheStandInAnswersWithTheProviderListOrTheComposition) {
  const std::vector<TkxPassCase> cases = {
      {"the provider's list in its order is the answer",
       u"nihao",
       {.lookup = {{u"nihao", {fake_candidate(u"你好", 900), fake_candidate(u"拟好", 500)}}}},
       {},
       {u"你好", u"拟好"}},
      {"the provider's answer replaces what the list held",
       u"nihao",
       {.lookup = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {fake_candidate(u"旧", 1)},
       {u"你好"}},
      {"without a provider answer the typed letters stand as the one candidate",
       u"woxihuan",
       {},
       {},
       {u"woxihuan"}},
  };
  // A new fixture for each case keeps one case's provider answers and candidates out of the next.
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    EXPECT_EQ(testing::run_pass_case(fixture, c, run_road), c.expected) << c.note;
  }
}

// Covers both outcomes: a key that reaches the road sets both names, one answered earlier sets the
// stage alone.
TEST(LookupMainRoad, TheCascadeNamesTheStageAndTheStepThatEndedIt) {
  struct Case {
    const char* note;
    std::u16string key;
    const char* stage;
    const char* step;  // nullptr: the road did not run
  };
  const Case cases[] = {
      {"a full-pinyin key runs down to the main road", u"nihao", "main-road", "provider-list"},
      {"eight initials end in the key set-up's all-initials row", u"bbbbbbbb", "lookup-key", nullptr},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 900)};
    fixture.e().composition.m_composition_text = c.key;
    fixture.e().composition.m_composition_display_text = c.key;
    TkxCandidateBuildContext& ctx = fixture.ctx;
    // Both names start with a wrong value, so a pass proves that the cascade wrote or reset them.
    // A leftover step name would fail the nullptr check of the bbbbbbbb case.
    ctx.ended_at_stage = "stale";
    ctx.ended_at_main_road_step = "stale";
    run_lookup_cascade(ctx);
    ASSERT_NE(ctx.ended_at_stage, nullptr) << c.note;
    EXPECT_STREQ(ctx.ended_at_stage, c.stage) << c.note;
    if (c.step)
      EXPECT_STREQ(ctx.ended_at_main_road_step, c.step) << c.note;
    else
      EXPECT_EQ(ctx.ended_at_main_road_step, nullptr) << c.note;
  }
}

}  // namespace
}  // namespace kx
