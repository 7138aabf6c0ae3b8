#include "common/kx_gcc_workarounds.h"
#include "host/kx_input_epoch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/kx_text.h"

namespace kx {
namespace {

TEST(InputEpochs, KeysAdvanceTheFloorAndLateOnesAreStale) {
  struct Step {
    const char16_t* session;
    std::uint64_t epoch;
    TkxInputEpochDecision decision;
    std::uint64_t floor_after;
  };
  const Step steps[] = {
      {u"a", 0, ied_current, 0},   // unstamped: nothing stored
      {u"a", 7, ied_advanced, 7},  // first stamp opens the epoch
      {u"a", 7, ied_current, 7},
      {u"a", 6, ied_stale, 7},     // late key of the older epoch
      {u"a", 0, ied_current, 7},   // unstamped never moves the floor
      {u"b", 3, ied_advanced, 3},  // sessions are independent
      {u"a", 9, ied_advanced, 9},
      {u"", 5, ied_current, 0},                                            // no session: always current, never stored
      {u"A", 1, ied_advanced, 1},                                          // ids are compared exactly
      {u"a", 0xFFFFFFFFFFFFFFFFull, ied_advanced, 0xFFFFFFFFFFFFFFFFull},  // unsigned compare
      {u"a", 1ull << 63, ied_stale, 0xFFFFFFFFFFFFFFFFull},
  };
  TkxInputEpochs epochs;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.epoch));
    EXPECT_EQ(epochs.admit(step.session, step.epoch), step.decision);
    EXPECT_EQ(epochs.floor(step.session), step.floor_after);
  }
  EXPECT_EQ(epochs.floor(u"b"), 3u);
  EXPECT_EQ(epochs.count(), 3u);  // a, b, A
}

TEST(InputEpochs, ResetIsAdmittedOnlyWhenUnstampedOrNewer) {
  struct Case {
    const char16_t* session;
    std::uint64_t epoch;
    bool admitted;
    bool stale;
    std::uint64_t floor_after;
  };
  // The session starts with floor 7.
  const Case cases[] = {
      {u"s", 7, false, false, 7},                             // at the floor: neither admitted nor stale
      {u"s", 8, true, false, 8},  {u"s", 0, true, false, 8},  // unstamped: admitted, floor kept
      {u"s", 5, false, true, 8},  {u"", 4, false, false, 0},  // no session: not admitted and not stale
  };
  TkxInputEpochs epochs;
  ASSERT_EQ(epochs.admit(u"s", 7), ied_advanced);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.epoch));
    bool stale = !c.stale;
    EXPECT_EQ(epochs.admit_reset(c.session, c.epoch, stale), c.admitted);
    EXPECT_EQ(stale, c.stale);
    EXPECT_EQ(epochs.floor(c.session), c.floor_after);
  }
}

TEST(InputEpochs, TrimKeepsLiveAndBusySessionsAndOnlyActsOverCapacity) {
  TkxInputEpochs epochs;
  for (int i = 0; i < 1025; ++i) {
    KX_GCC12_BOGUS_RESTRICT_BEGIN
    epochs.admit(u"s" + u16(std::to_string(i)), 1);
    KX_GCC12_BOGUS_RESTRICT_END
  }
  const std::set<std::u16string> live = {u"s1", u"s2"};
  auto is_live = [&](const std::u16string& id) { return live.count(id) != 0; };

  // A leave without its enter changes nothing; a balanced pair leaves no trace.
  epochs.leave(u"s3");
  epochs.enter(u"s4");
  epochs.enter(u"s4");
  epochs.leave(u"s4");  // s4 still has one request running
  epochs.enter(u"s5");
  epochs.leave(u"s5");  // s5 is idle again
  epochs.enter(u"");    // ignored

  epochs.trim(1025, is_live);  // at capacity: nothing happens
  EXPECT_EQ(epochs.count(), 1025u);

  epochs.trim(1024, is_live);
  EXPECT_EQ(epochs.count(), 3u);
  EXPECT_EQ(epochs.floor(u"s1"), 1u);
  EXPECT_EQ(epochs.floor(u"s2"), 1u);
  EXPECT_EQ(epochs.floor(u"s4"), 1u);
  EXPECT_EQ(epochs.floor(u"s5"), 0u);
  EXPECT_EQ(epochs.floor(u"s3"), 0u);

  // Once s4's request ended it goes with the next trim over capacity.
  epochs.leave(u"s4");
  epochs.trim(0, is_live);
  EXPECT_EQ(epochs.count(), 2u);
  EXPECT_EQ(epochs.floor(u"s4"), 0u);
}

}  // namespace
}  // namespace kx
