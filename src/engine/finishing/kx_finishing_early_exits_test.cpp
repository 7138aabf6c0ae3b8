/*
 * Calls the three early exits directly on hand-built candidate lists and checks when they answer,
 * what the status line contains and that no finisher has run. Each case sets up the key first and
 * then overwrites the composition flags, the timing text and the candidate list, so the exit sees
 * the test's values and not those left by the set-up. The budget test runs on a manual clock, so
 * its limits are hit to the millisecond without waiting.
 */
#include "engine/finishing/kx_finishing_early_exits.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_search_budget.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_weather_rows.h"
#include "platform/kx_clock.h"
#include "platform/testing/kx_clock_guard.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::user_word;

using testing::k_eight;

// An exit only answers: the road runs the finisher, so nothing is finished yet.
bool finished(TkxLookupFixture& f) { return !f.e().last_lookup.m_last_lookup_timing_info.empty(); }

// An exit without a value gives false here, so the optional is not read when empty.
bool has(const TkxRowExit& exit, std::u16string_view part) { return exit && exit->find(part) != std::u16string::npos; }

TEST(EarlyExits, TheLockedExitEndsALookupWithAUserTopAndAClosedTail) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string top;
    bool user;
    bool incremental;
    bool fires;
  };
  // Each case that must not fire breaks one condition of the firing ones: a closed tail, eight
  // syllables, a user or locked top, or a top as long as the key. The second case shows that the
  // incremental flag makes no difference to this exit.
  const Case cases[] = {
      {"a user top, typed key by key", k_eight, u"今天天气真的很好", true, true, true},
      {"a composition decoded as a whole fires too", k_eight, u"今天天气真的很好", true, false, true},
      {"a tail that can still grow", u"jintiantianqizhendehenha", u"今天天气真的很哈", true, true, false},
      {"seven syllables", u"tiantianqizhendehenhao", u"天天气真的很好", true, true, false},
      {"a top that is no user word and not locked", k_eight, u"今天天气真的很好", false, true, false},
      {"a user top of the wrong length", k_eight, u"今天天气真的", true, true, false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    f.e().composition.m_composition_built_incrementally = c.incremental;
    // finished() reads this text, so anything the set-up left in it would look like a finisher
    // that had run.
    f.e().last_lookup.m_last_lookup_timing_info.clear();
    // The second entry is a partial with another text, so it does not back the top as a duplicate
    // would.
    f.e().candidates.m_candidates = {c.user ? user_word(c.top, 5000) : fake_candidate(c.top, 5000),
                                     fake_candidate(u"今天", 100, u"tianqi")};
    const TkxRowExit exit = incremental_locked_exit(ctx, u"previsible");
    EXPECT_EQ(exit.has_value(), c.fires) << c.note;
    EXPECT_FALSE(finished(f)) << c.note;
    if (c.fires) {
      // The part runs across several fields, so it also checks their order and that no elapsed
      // field stands between the marker and typofast.
      EXPECT_TRUE(has(exit, u"delayed=1 stablelock=previsible typofast=0")) << c.note << " " << u8(*exit);
    }
  }
}

TEST(EarlyExits, TheIncrementalExitNeedsAKeyTypedKeyByKey) {
  // Key, list and arguments are the same in both runs, so the flag alone decides.
  for (const bool incremental : {false, true}) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(k_eight);
    f.e().composition.m_composition_built_incrementally = incremental;
    f.e().last_lookup.m_last_lookup_timing_info.clear();
    // A trusted user top with a closed tail.
    f.e().candidates.m_candidates = {user_word(u"今天天气真的很好", 5000), fake_candidate(u"今天天气真的很好", 900)};
    // With stable_check false the block of four promotions is skipped, so the list is judged
    // without them.
    const TkxRowExit exit = incremental_early_exit(ctx, u"predelay", false, 0);
    EXPECT_EQ(exit.has_value(), incremental);
    EXPECT_FALSE(finished(f));
    if (exit) {
      EXPECT_TRUE(has(exit, u" stablefast=predelay ")) << u8(*exit);
    }
  }
}

// The incremental exit ends the lookup of a key typed key by key, of eight
// syllables or more, whose last syllable is closed and whose top is a trusted
// user word; any other list goes on as it came.
TEST(EarlyExits, TheIncrementalExitEndsOnlyATrustedTopOfAClosedLongKey) {
  struct Case {
    testing::TkxPassCase pass;  // expected: the list the exit leaves when it does not fire
    bool decoded_as_whole;
    bool fires;
  };
  const TkxCandidate partial = fake_candidate(u"今天", 100, u"tianqi");
  const std::vector<Case> cases = {
      {{"a trusted user top with a closed tail", k_eight, {}, {user_word(u"今天天气真的很好", 5000), partial}, {}},
       false,
       true},
      {{"a composition decoded as a whole is no keystroke step",
        k_eight,
        {},
        {user_word(u"今天天气真的很好", 5000), partial},
        {u"今天天气真的很好", u"今天"}},
       true,
       false},
      {{"a top that is no user word",
        k_eight,
        {},
        {fake_candidate(u"今天天气真的很好", 5000), partial},
        {u"今天天气真的很好", u"今天"}},
       false,
       false},
      {{"a tail that can still grow",
        u"jintiantianqizhendehenha",
        {},
        {user_word(u"今天天气真的很哈", 5000), partial},
        {u"今天天气真的很哈", u"今天"}},
       false,
       false},
      {{"seven syllables",
        u"tiantianqizhendehenhao",
        {},
        {user_word(u"天天气真的很好", 5000), partial},
        {u"天天气真的很好", u"今天"}},
       false,
       false},
      {{"an empty list", k_eight, {}, {}, {}}, false, false},
  };
  // Debug mode may add notes but must not change whether the exit fires or what it leaves in the
  // list.
  for (const bool debug_mode : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture f(debug_mode);
      bool fired = false;
      // The harness hands over a list of its own, while the exit works on the engine's candidates,
      // so the list is copied in before the call and back out after it.
      const auto texts = testing::run_pass_case(f, c.pass, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
        // True in every case, so the composition decoded as a whole is turned down because of the
        // other flag alone.
        f.e().composition.m_composition_built_incrementally = true;
        f.e().composition.m_composition_decoded_as_whole = c.decoded_as_whole;
        f.e().last_lookup.m_last_lookup_timing_info.clear();
        f.e().candidates.m_candidates = list;
        fired = incremental_early_exit(ctx, u"predelay", false, 0).has_value();
        list = f.e().candidates.m_candidates;
      });
      SCOPED_TRACE(std::string(c.pass.note) + (debug_mode ? " (debug)" : ""));
      EXPECT_EQ(fired, c.fires);
      EXPECT_FALSE(finished(f));
      // The firing case leaves its expected texts empty, as only lists that go on are compared.
      if (!c.fires) {
        EXPECT_EQ(texts, c.pass.expected);
      }
    }
  }
}

using TClockGuard = TkxClockGuard;

TEST(EarlyExits, TheBudgetExitFiresOnlyWhenTheInjectedClockRunsOut) {
  struct Case {
    const char* note;
    TkxSearchBudgetMode mode;
    bool incremental;
    bool delayed;
    std::uint64_t elapsed;
    bool weighted;
    bool fires;
  };
  // The limits are tried at 320 and 319 ms in production and at 1200 ms by wall clock. The 5000 ms
  // and 100000 ms cases show that a long time does not help when the mode does not count it.
  const Case cases[] = {
      {"production, typed key by key, 320 ms, a weighted whole-key candidate", sbm_production, true, true, 320, true,
       true},
      {"319 ms", sbm_production, true, true, 319, true, false},
      {"not typed key by key: production time does not count", sbm_production, false, true, 5000, true, false},
      {"deterministic mode never fires", sbm_deterministic, true, true, 100000, true, false},
      {"not a delayed key", sbm_production, true, false, 320, true, false},
      {"nothing trusted or weighted in the list", sbm_production, true, true, 320, false, false},
      {"wall clock: 1200 ms", sbm_wall_clock, false, true, 1200, true, true},
  };
  // 12 syllables of full pinyin.
  const std::u16string key = u"jintiantianqizhendehenhaowomenquba";
  // One character for each of the 12 syllables gives the text full length; the characters are not
  // meant to read as the key.
  std::u16string whole;
  for (int i = 0; i < 12; ++i) whole += u"好";
  for (const Case& c : cases) {
    // The clock and its guard come before the fixture, so the ticks taken during set-up are manual
    // ones too.
    TkxManualClock clock(5000);
    TClockGuard guard(clock);
    TkxLookupFixture f(true);
    debug_set_search_budget_policy(f.e(), c.mode, 100);
    TkxCandidateBuildContext& ctx = f.set_up(key);
    ASSERT_EQ(ctx.syllable_count, 12) << c.note;
    // Overrides what the set-up decided for this key, so the delayed condition can be tested
    // alone.
    ctx.delayed_segment_key = c.delayed;
    f.e().composition.m_composition_built_incrementally = c.incremental;
    // The start is taken again after the set-up and the clock is then advanced, so the elapsed
    // time is exact: 5320 - 5000 = 320.
    ctx.start_tick = clock.now_ms();
    clock.advance(c.elapsed);
    f.e().last_lookup.m_last_lookup_timing_info.clear();
    TkxCandidate top;
    top.text = whole;
    top.score = 100;
    // Without a weight the candidate still has full length but gives the exit no ground to stop
    // on, whatever the time.
    top.has_dict_weight = c.weighted;
    top.dict_weight = c.weighted ? 100 : 0;
    f.e().candidates.m_candidates = {top};
    const TkxRowExit exit = budget_early_exit(ctx, u"beforetail");
    EXPECT_EQ(exit.has_value(), c.fires) << c.note;
    EXPECT_FALSE(finished(f)) << c.note;
    if (c.fires) {
      EXPECT_TRUE(has(
          exit, u" budgetexit=beforetail elapsed=" + int_to_text(static_cast<std::int64_t>(c.elapsed)) + u" typofast="))
          << c.note << " " << u8(*exit);
    }
  }
}

}  // namespace
}  // namespace kx
