// Maintenance duties: the standby session, the prewarm upgrade of fast-started
// sessions, the reclaim of released, idle and surplus sessions, and the
// maintenance thread that runs them.
#include "common/kx_gcc_workarounds.h"
#include "engine/core/kx_engine_state.h"
#include "host/kx_engine_host_maintenance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "host/testing/kx_host_service_fixture.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::TkxHostServiceFixture;
using testing::TkxProviderProbe;
using testing::TkxRecordingProvider;

// Another thread holds the host's session-create lock from construction
// until destruction, as a session being created would.
class CreateLockHeldElsewhere {
 public:
  // The constructor spins until the thread reports the lock as held, so a test that has built this
  // object can rely on the lock being taken already and not merely about to be.
  explicit CreateLockHeldElsewhere(TkxEngineHost& host)
      : m_thread([this, &host] {
          // The guard lives as long as the lambda, so the lock is let go only when m_done ends the
          // loop and the thread returns.
          std::lock_guard lock(host.m_session_create_lock);
          m_held = true;
          while (!m_done.load()) std::this_thread::yield();
        }) {
    while (!m_held.load()) std::this_thread::yield();
  }
  // Joining after the flag is set means the lock is free again once the destructor returns, so a
  // call placed after the object's scope can take it.
  ~CreateLockHeldElsewhere() {
    m_done = true;
    m_thread.join();
  }
  // The running thread holds a pointer to this object, so a copy or a move would leave it watching
  // the wrong flags.
  CreateLockHeldElsewhere(const CreateLockHeldElsewhere&) = delete;
  CreateLockHeldElsewhere& operator=(const CreateLockHeldElsewhere&) = delete;

 private:
  std::atomic<bool> m_held{false};
  std::atomic<bool> m_done{false};
  // Declared after both flags on purpose: members are initialised in this order, and the thread
  // uses the flags as soon as it starts.
  std::thread m_thread;
};

// Counts matches that do not overlap: each search resumes behind the match before it, so "aa" is
// found twice in "aaaaa". The part must not be empty, because the search would then stay at the
// same place for ever.
std::size_t count_apart(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Pumps the main loop until done() or a generous limit (a hang guard, not a
// timing check).
template <typename Done>
bool pump_until(TkxHostServiceFixture& fx, Done done) {
  // The condition is tested before each round, so one that already holds costs no round at all.
  // With 10000 rounds sleeping at least 1 ms each, the limit is no less than 10 seconds.
  for (int i = 0; i < 10000 && !done(); ++i) {
    fx.loop.process_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more so that a change made by the last round still counts. As done() may be called
  // again after it has returned true, it must give the same answer when repeated.
  return done();
}

// ---- standby ----

TEST(HostMaintenance, AStandbyIsBuiltOnlyWhenNoneExistsTheTableHasRoomAndTheUserPaused) {
  struct Case {
    const char* name;
    int sessions;
    std::uint64_t typed_ago_ms;  // 0: no typing since start
    bool standby_exists;
    bool expect_built;
  };
  // The pairs sit on both sides of each limit: three sessions leave room and four do not, and a
  // pause of exactly 120 ms is enough while 119 ms is not.
  const Case cases[] = {
      {"empty table", 0, 0, false, true},        {"three sessions", 3, 0, false, true},
      {"four sessions", 4, 0, false, false},     {"typed 119 ms ago", 1, 119, false, false},
      {"typed 120 ms ago", 1, 120, false, true}, {"a standby is ready", 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    for (int i = 0; i < c.sessions; ++i) {
      KX_GCC12_BOGUS_RESTRICT_BEGIN
      fx.host->acquire_session(u"s" + std::u16string(1, char16_t(u'0' + i)));
      KX_GCC12_BOGUS_RESTRICT_END
    }
    // Built before any typing is noted, since the pause rule would otherwise refuse this
    // preparatory build as well.
    if (c.standby_exists) fx.host->build_standby_session();
    if (c.typed_ago_ms != 0) {
      fx.host->note_session_input(u"s0");
      fx.clock.advance(c.typed_ago_ms);
    }
    // Both counts are taken after the preparation, so the engines of the acquired sessions and of
    // an earlier standby are left out of the comparison.
    const std::size_t engines_before = fx.probes.size();
    const std::uint64_t ids_before = fx.host->m_next_session_instance_id;

    fx.host->build_standby_session();
    // Compared as two booleans, so the line also fails when an engine is built in a case that
    // expects none.
    EXPECT_EQ(fx.probes.size() == engines_before + 1, c.expect_built);
    // An instance id is used up only by a real build; a refused one must leave the counter where
    // it was.
    EXPECT_EQ(fx.host->m_next_session_instance_id, ids_before + (c.expect_built ? 1 : 0));
    EXPECT_EQ(static_cast<bool>(fx.host->m_standby_session), c.expect_built || c.standby_exists);
    EXPECT_FALSE(fx.host->m_standby_building);
    EXPECT_EQ(fx.host->m_sessions.size(), static_cast<std::size_t>(c.sessions));
  }
}

// The build has to give up at once. If it waited for the lock, the test would hang, because the
// holder is destroyed only after the call has returned.
TEST(HostMaintenance, AStandbyBuildIsLeftWhileSessionCreationHoldsTheCreateLock) {
  TkxHostServiceFixture fx;
  {
    CreateLockHeldElsewhere creator(*fx.host);
    fx.host->build_standby_session();
  }
  EXPECT_FALSE(fx.host->m_standby_session);
  EXPECT_TRUE(fx.probes.empty());
}

// The change is made from the engine hook, which runs after the build was found to be wanted and
// before its result is stored. That is the gap in which the host's state can move, so the
// conditions have to be checked a second time when the engine is ready.
TEST(HostMaintenance, AStandbyThatIsNoLongerWantedAfterItsBuildIsFreed) {
  enum Change { variant_switched, table_filled, standby_appeared, nothing };
  struct Case {
    const char* name;
    Change change;
    bool expect_kept;
  };
  const Case cases[] = {
      {"variant switched to traditional", variant_switched, false},
      {"table reached four sessions", table_filled, false},
      {"another standby appeared", standby_appeared, false},
      {"nothing changed", nothing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    // Making a session inside the hook builds another engine and so enters the hook again; this
    // flag ends that inner call before it makes the change a second time.
    bool in_hook = false;
    fx.before_engine = [&](bool defer) {
      if (defer || in_hook) return;
      in_hook = true;
      // The build must not hold this lock against other threads while the engine is made, but the
      // fields changed here are shared and are written under it.
      std::lock_guard lock(fx.host->m_lock);
      EXPECT_TRUE(fx.host->m_standby_building);
      if (c.change == variant_switched) fx.host->m_config.dictionary_variant = dv_traditional;
      // Ids "0" to "3" fill the table with four sessions, the count at which a standby is no
      // longer wanted.
      if (c.change == table_filled)
        for (char16_t i = u'0'; i < u'4'; ++i)
          fx.host->m_sessions[std::u16string(1, i)] = fx.host->make_session(std::u16string(1, i), 90, {}, true);
      // Instance id 99 cannot be confused with the id the build takes from the counter, so the
      // check further down can tell which standby was kept.
      if (c.change == standby_appeared) fx.host->m_standby_session = fx.host->make_session(u"", 99, {}, false);
      in_hook = false;
    };
    fx.host->build_standby_session();
    EXPECT_FALSE(fx.host->m_standby_building);
    ASSERT_FALSE(fx.probes.empty());
    // The last engine built is the standby's (the hook's engines came first).
    EXPECT_EQ(fx.probes.back().destroyed, !c.expect_kept);
    if (c.expect_kept) {
      ASSERT_TRUE(fx.host->m_standby_session);
      // The fixture has made no session yet, so the standby under test gets the first id, 1.
      EXPECT_EQ(fx.host->m_standby_session->m_instance_id, 1u);
      EXPECT_NE(fx.log_text().find("[DEBUG] standby session ready create="), std::string::npos);
    }
    if (c.change == standby_appeared) {
      EXPECT_EQ(fx.host->m_standby_session->m_instance_id, 99u);
    }
  }
}

// The error reaches the caller, yet the building flag must be cleared on the way out. The second
// build, with the hook removed, shows that one failure does not block the next attempt.
TEST(HostMaintenance, AFailedStandbyBuildClearsTheBuildingFlagAndReportsTheError) {
  TkxHostServiceFixture fx;
  fx.before_engine = [](bool) { throw std::runtime_error("no dictionary"); };
  EXPECT_THROW(fx.host->build_standby_session(), std::runtime_error);
  EXPECT_FALSE(fx.host->m_standby_building);
  EXPECT_FALSE(fx.host->m_standby_session);
  fx.before_engine = nullptr;
  fx.host->build_standby_session();
  EXPECT_TRUE(fx.host->m_standby_session);
}

// ---- prewarm ----

class HostPrewarm : public ::testing::Test {
 protected:
  // Leaves each test with an active session that was started without a standby, so its dictionary
  // models are still deferred, and with its id waiting in the prewarm queue. The 200 ms step at
  // the end exceeds the 120 ms pause, so a test may build a standby straight away.
  void SetUp() override {
    fx.fill_provider = [](TkxRecordingProvider& provider) {
      provider.m_lookup[u"ni"] = {fake_candidate(u"你", 900), fake_candidate(u"泥", 500)};
      provider.m_exact[u"ni"] = provider.m_lookup[u"ni"];
    };
    session = fx.host->acquire_session(u"client");
    fx.host->mark_session_active(u"client", true);
    fx.host->queue_session_prewarm(u"client");
    ASSERT_EQ(fx.host->m_session_prewarm_queue.size(), 1u);
    // The activation counts as typing; a standby waits for a pause.
    fx.clock.advance(200);
  }
  // The pending set and the queue are looked at separately because they must agree after a pass:
  // an id put back is in both, and a finished or dropped one is in neither.
  bool pending() { return fx.host->m_session_prewarm_pending.count(u"client") != 0; }
  bool queued() { return !fx.host->m_session_prewarm_queue.empty(); }

  TkxHostServiceFixture fx;
  TkxHostSessionPtr session;
};

// The upgrade takes its full models from a standby. With none ready the pass changes nothing in
// the session, writes no prewarm line and keeps the id for a later pass.
TEST_F(HostPrewarm, ADeferredSessionWithoutAStandbyIsRequeued) {
  fx.host->perform_session_prewarm();
  EXPECT_TRUE(queued());
  EXPECT_TRUE(pending());
  EXPECT_TRUE(session->m_engine->dictionary_models_deferred());
  EXPECT_EQ(fx.log_text().find("session prewarm"), std::string::npos);
}

TEST_F(HostPrewarm, ACompositionTouchedWithin90MsHoldsTheUpgradeOffThenItIsUpgradedAndRefreshed) {
  // Built before the typing, which would hold a standby back for 120 ms. The order also fixes the
  // probes: index 0 belongs to the session's own provider and index 1 to the standby's.
  fx.host->build_standby_session();
  ASSERT_TRUE(fx.host->m_standby_session);
  fx.type(u"client", u"ni");
  ASSERT_EQ(fx.composition(u"client"), u"ni");
  // At 50 ms the composition counts as in use, so the pass must leave the standby unspent and keep
  // the id queued.
  fx.clock.advance(50);
  fx.host->perform_session_prewarm();
  EXPECT_TRUE(queued());
  EXPECT_TRUE(session->m_engine->dictionary_models_deferred());
  EXPECT_TRUE(fx.host->m_standby_session);

  fx.clock.advance(40);  // 90 ms after the last touch
  // Read just before the upgrade: a higher number afterwards shows that the candidates were stored
  // again from the full models and not merely left in place.
  const std::uint64_t generation_before = session->candidate_generation();
  fx.host->perform_session_prewarm();
  EXPECT_FALSE(queued());
  EXPECT_FALSE(pending());
  EXPECT_FALSE(session->m_engine->dictionary_models_deferred());
  EXPECT_FALSE(fx.host->m_standby_session);  // consumed
  EXPECT_TRUE(fx.probes[0].destroyed);       // the session's own fast-start provider
  EXPECT_FALSE(fx.probes[1].destroyed);      // the standby's provider lives on in the session
  EXPECT_GT(session->candidate_generation(), generation_before);
  ASSERT_FALSE(session->m_candidates.empty());
  EXPECT_EQ(session->m_candidates[0].text, u"你");
  EXPECT_NE(fx.log_text().find("Dictionary full model adopted session=client total="), std::string::npos);
  EXPECT_NE(fx.log_text().find("[DEBUG] session prewarm session=client upgraded=1 total="), std::string::npos);

  // The window work waits for the main thread.
  EXPECT_TRUE(fx.windows.empty());
  fx.loop.process_pending();
  ASSERT_EQ(fx.windows.size(), 1u);
  ASSERT_FALSE(fx.windows[0]->m_fills.empty());
}

TEST_F(HostPrewarm, ASessionWithFullModelsOnlyChecksItsDictionariesAndWarmsItsWindow) {
  // Drops the fast-started session so that the next acquire makes a new one from the standby. The
  // id queued during setup stays in the queue, and the pass then finds the new session under it.
  fx.host->m_sessions.clear();
  fx.host->build_standby_session();
  session = fx.host->acquire_session(u"client");  // adopts the standby: full models
  ASSERT_FALSE(session->m_engine->dictionary_models_deferred());
  fx.host->perform_session_prewarm();
  EXPECT_FALSE(queued());
  EXPECT_FALSE(pending());
  EXPECT_NE(fx.log_text().find("session prewarm session=client upgraded=0"), std::string::npos);
  fx.loop.process_pending();
  EXPECT_EQ(fx.windows.size(), 1u);  // warmed
}

// Activity is checked when the id is taken from the queue, not only when it is put in. The standby
// must survive, as spending it on an inactive session would waste a full build.
TEST_F(HostPrewarm, ASessionNoLongerActiveLeavesThePendingSetWithoutWork) {
  fx.host->build_standby_session();
  fx.host->mark_session_active(u"client", false);
  fx.host->perform_session_prewarm();
  EXPECT_FALSE(queued());
  EXPECT_FALSE(pending());
  EXPECT_TRUE(session->m_engine->dictionary_models_deferred());
  EXPECT_TRUE(fx.host->m_standby_session);
  fx.loop.process_pending();
  EXPECT_TRUE(fx.windows.empty());
}

TEST_F(HostPrewarm, ABusyCreateLockPutsTheIdBackForTheNextCycle) {
  fx.host->build_standby_session();
  {
    CreateLockHeldElsewhere creator(*fx.host);
    fx.host->perform_session_prewarm();  // must not block
  }
  EXPECT_TRUE(queued());
  EXPECT_TRUE(pending());
  EXPECT_TRUE(session->m_engine->dictionary_models_deferred());

  // With the lock free again, the id that was put back is enough for the upgrade; nobody has to
  // queue it a second time.
  fx.host->perform_session_prewarm();
  EXPECT_FALSE(session->m_engine->dictionary_models_deferred());
  EXPECT_FALSE(pending());
}

// A provider whose lookups fail on demand.
class TkxFailingProvider : public TkxRecordingProvider {
 public:
  // The flag is kept by reference, so a test can turn the failure on after the provider was built
  // and already sits inside a standby.
  TkxFailingProvider(TkxProviderProbe* probe, const std::atomic<bool>& fail)
      : TkxRecordingProvider(probe), m_fail(fail) {}
  // Only this lookup can fail; the other provider calls behave as in the recording provider.
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    if (m_fail.load()) throw std::runtime_error("lookup failed");
    return TkxRecordingProvider::lookup(pinyin, results);
  }

 private:
  const std::atomic<bool>& m_fail;
};

TEST_F(HostPrewarm, AnUpgradeThatRaisesLeavesTheIdFreeToBeQueuedAgain) {
  std::atomic<bool> fail{false};
  // Set after the fixture made the session, so that one keeps a provider that works and only the
  // standby gets the failing kind.
  fx.make_provider = [&](TkxProviderProbe* probe) { return std::make_unique<TkxFailingProvider>(probe, fail); };
  fx.host->build_standby_session();
  ASSERT_TRUE(fx.host->m_standby_session);
  // Gives the session a composition, so that the upgrade has candidates to look up again and runs
  // into the failure.
  fx.type(u"client", u"ni");
  // More than the 90 ms hold-off, so the pass goes on to the upgrade instead of putting the id
  // back.
  fx.clock.advance(100);
  fail = true;  // the rebuild over the standby's provider raises
  EXPECT_THROW(fx.host->perform_session_prewarm(), std::runtime_error);
  fail = false;
  // The error must not leave the id behind in the pending set, or the session would look as if its
  // prewarm were still to come.
  EXPECT_FALSE(queued());
  EXPECT_FALSE(pending());
  // The next activation queues it again.
  fx.host->queue_session_prewarm(u"client");
  EXPECT_TRUE(queued());
  EXPECT_TRUE(pending());
}

// ---- reclaim ----

TEST(HostMaintenance, SessionsAreReclaimedByReleaseIdlenessAndCrowdingThresholds) {
  struct Case {
    const char* name;
    bool release;
    bool active;
    std::uint64_t idle_ms;
    const char* expect_reason;  // null: kept
  };
  // Each limit is inclusive: a released session goes at 250 ms but not at 249, an unreleased one
  // at 300000 ms but not at 299999. Being active outweighs both, even when a release was
  // requested.
  const Case cases[] = {
      {"released 249 ms ago", true, false, 249, nullptr},   {"released 250 ms ago", true, false, 250, "released"},
      {"idle 299999 ms", false, false, 299999, nullptr},    {"idle 300000 ms", false, false, 300000, "idle"},
      {"active for days", false, true, 300000000, nullptr}, {"active and released", true, true, 300000000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    fx.host->acquire_session(u"client");
    if (c.active) fx.host->mark_session_active(u"client", true);
    if (c.release) {
      std::lock_guard lock(fx.host->m_lock);
      fx.host->find_session_locked(u"client")->request_release();
    }
    fx.clock.advance(c.idle_ms);
    // Called on the thread that runs the main loop, the reclaim is done when the call returns; no
    // pumping is needed before the checks.
    fx.host->reclaim_idle_sessions();
    EXPECT_EQ(fx.host->m_sessions.empty(), c.expect_reason != nullptr);
    if (c.expect_reason) {
      EXPECT_TRUE(fx.probes.front().destroyed);
      EXPECT_NE(fx.log_text().find(std::string("[INFO] session reclaimed session=client reason=") + c.expect_reason +
                                   " remaining=0"),
                std::string::npos);
    }
  }
}

TEST(HostMaintenance, MoreThanFourSessionsIdleForASecondShrinkToFourOldestFirst) {
  TkxHostServiceFixture fx;
  // s0..s5, each 10 ms younger than the one before.
  for (char16_t i = u'0'; i < u'6'; ++i) {
    // The sessions are created at 0, 10, 20, 30, 40 and 50 ms, and the clock stands at 60 when the
    // loop ends.
    fx.host->acquire_session(std::u16string(u"s") + i);
    fx.clock.advance(10);
  }
  fx.host->mark_session_active(u"s0", true);  // the oldest, but active: never a victim
  fx.clock.advance(950);                      // s1 idle 1000 ms, s2 990 ms
  fx.host->reclaim_idle_sessions();
  EXPECT_EQ(fx.host->m_sessions.size(), 5u);
  EXPECT_NE(fx.log_text().find("session reclaimed session=s1 reason=capacity remaining=5"), std::string::npos);
  // Six sessions exceed four by two, but only s1 has idled for the full second, so the table
  // shrinks to five and waits for the next victim.
  EXPECT_EQ(count_apart(fx.log_text(), "session reclaimed"), 1u);

  fx.clock.advance(10);  // s2 now 1000 ms; after it goes the table is not crowded any more
  fx.host->reclaim_idle_sessions();
  EXPECT_EQ(fx.host->m_sessions.size(), 4u);
  EXPECT_NE(fx.log_text().find("session reclaimed session=s2 reason=capacity remaining=4"), std::string::npos);
  EXPECT_EQ(fx.host->m_sessions.count(u"s0"), 1u);

  // Four sessions are not crowded, however long they idle below 300 s.
  fx.clock.advance(100000);
  // The clock gained 100000 ms since the last reclaim, so the remaining sessions are far beyond
  // one second but below 300000 ms; with four left, the one-second rule no longer applies.
  fx.host->reclaim_idle_sessions();
  EXPECT_EQ(fx.host->m_sessions.size(), 4u);
}

// Both sessions qualify in the same pass: one has idled 300250 ms and the other was released 250
// ms ago. The release decides the order, not the age.
TEST(HostMaintenance, AReleasedSessionGoesBeforeAnOlderIdleOne) {
  TkxHostServiceFixture fx;
  fx.host->acquire_session(u"idle");
  fx.clock.advance(300000);
  fx.host->acquire_session(u"released");
  fx.host->release_session(u"released");
  fx.clock.advance(250);
  fx.host->reclaim_idle_sessions();
  // One copy of the log serves both searches, so the two positions can be compared.
  const std::string log = fx.log_text();
  const std::size_t released = log.find("session reclaimed session=released reason=released remaining=1");
  const std::size_t idle = log.find("session reclaimed session=idle reason=idle remaining=0");
  ASSERT_NE(released, std::string::npos);
  ASSERT_NE(idle, std::string::npos);
  EXPECT_LT(released, idle);
}

// The reclaim is given the instance id and activity tick noted when the session was chosen, and
// compares them with the present state. A session used or replaced in between must be refused,
// although its id still matches.
TEST(HostMaintenance, ASessionChangedAfterItWasChosenSurvivesTheReclaim) {
  struct Case {
    const char* name;
    void (*change)(TkxEngineHost& host);
  };
  const Case cases[] = {
      {"touched", [](TkxEngineHost& host) { host.note_session_input(u"client"); }},
      {"reactivated", [](TkxEngineHost& host) { host.mark_session_active(u"client", true); }},
      {"replaced by a new instance",
       [](TkxEngineHost& host) {
         // The same id now names another instance, which only the instance id can reveal.
         host.m_sessions.erase(u"client");
         host.acquire_session(u"client");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    const TkxHostSessionPtr s = fx.host->acquire_session(u"client");
    const std::uint64_t chosen_tick = s->m_last_activity_tick;
    const std::uint64_t chosen_instance = s->m_instance_id;
    // Moves the clock so that a touch leaves a different tick; at the same millisecond the change
    // could not be seen.
    fx.clock.advance(5);
    c.change(*fx.host);
    EXPECT_FALSE(fx.host->reclaim_session_on_ui_thread(u"client", chosen_instance, chosen_tick, "released"));
    EXPECT_EQ(fx.host->m_sessions.count(u"client"), 1u);
    EXPECT_EQ(fx.log_text().find("session reclaimed"), std::string::npos);
  }
}

TEST(HostMaintenance, AReclaimForgetsTheSessionsPrewarmAndOwnership) {
  TkxHostServiceFixture fx;
  const TkxHostSessionPtr s = fx.host->acquire_session(u"client");
  // The second id shows that only the reclaimed session is taken out of the queue and the pending
  // set.
  fx.host->m_session_prewarm_queue = {u"client", u"other"};
  fx.host->m_session_prewarm_pending = {u"client", u"other"};
  // Written with a capital on purpose: ownership has to be recognised without regard to case, or
  // the reclaimed session would stay the owner.
  fx.host->m_active_owner_session_id = u"Client";
  ASSERT_TRUE(fx.host->reclaim_session_on_ui_thread(u"client", s->m_instance_id, s->m_last_activity_tick, "idle"));
  EXPECT_EQ(fx.host->m_session_prewarm_queue, std::deque<std::u16string>{u"other"});
  EXPECT_EQ(fx.host->m_session_prewarm_pending, std::set<std::u16string>{u"other"});
  EXPECT_TRUE(fx.host->m_active_owner_session_id.empty());
}

TEST(HostMaintenance, TheReclaimFreesTheSessionOnTheMainThreadWhileTheMaintenanceThreadWaits) {
  TkxHostServiceFixture fx;
  fx.host->acquire_session(u"client");
  fx.host->release_session(u"client");
  fx.clock.advance(250);
  std::atomic<bool> finished{false};
  std::thread maintenance([&] {
    fx.host->reclaim_idle_sessions();
    finished = true;
  });
  // Nothing is freed until the main loop runs the reclaim.
  while (fx.loop.queued_count() == 0) std::this_thread::yield();
  EXPECT_FALSE(finished.load());
  EXPECT_FALSE(fx.probes.front().destroyed);
  ASSERT_TRUE(pump_until(fx, [&] { return finished.load(); }));
  maintenance.join();
  EXPECT_TRUE(fx.probes.front().destroyed);
  EXPECT_TRUE(fx.host->m_sessions.empty());
}

// ---- the thread ----

TEST(HostMaintenance, TheThreadReclaimsAReleasedSessionAndBuildsAStandby) {
  // The host is not started by the constructor, so that the next line can start it with its
  // maintenance thread.
  TkxHostServiceFixture fx(false);
  fx.start(true);
  fx.host->acquire_session(u"client");
  fx.host->release_session(u"client");
  fx.clock.advance(250);
  // The line is written by the maintenance thread once the main thread has
  // freed the session, so it is waited for as well.
  const char* line = "session reclaimed session=client reason=released remaining=0";
  ASSERT_TRUE(pump_until(fx, [&] {
    // The maintenance thread changes these fields too, so they are read under the lock. The guard
    // ends with each check, before the loop is pumped again, and so does not hold up the work
    // being waited for.
    std::lock_guard lock(fx.host->m_lock);
    return fx.host->m_sessions.empty() && fx.host->m_standby_session != nullptr &&
           fx.log_text().find(line) != std::string::npos;
  }));
}

// ---- free memory ----

TEST(HostMaintenance, FreeHeapMemoryGoesBackOncePerPauseAfterTypingAndNeverWhileTheUserTypes) {
  TkxHostServiceFixture fx;
  int releases = 0;
  // Replaces the real release with a counter, so the test sees when memory would be given back.
  fx.host->m_release_free_memory = [&] { ++releases; };
  fx.host->acquire_session(u"client");
  fx.host->release_free_memory();
  EXPECT_EQ(releases, 0);  // nothing typed, nothing freed

  fx.host->note_session_input(u"client");
  // One millisecond short of the pause, then exactly the pause: the limit is inclusive.
  fx.clock.advance(kx_memory_release_pause_ms - 1);
  fx.host->release_free_memory();
  EXPECT_EQ(releases, 0);  // the pause is too short
  fx.clock.advance(1);
  fx.host->release_free_memory();
  EXPECT_EQ(releases, 1);
  fx.clock.advance(60000);
  fx.host->release_free_memory();
  EXPECT_EQ(releases, 1);  // once for that pause, however long it lasts

  // Keys again: the next pause gives back what they left.
  fx.host->note_session_input(u"client");
  fx.clock.advance(300);
  // Two keys followed by one pause bring one release, so the count goes from 1 to 2 and not to 3.
  fx.host->note_session_input(u"client");
  fx.clock.advance(kx_memory_release_pause_ms);
  fx.host->release_free_memory();
  EXPECT_EQ(releases, 2);
}

// An engine can be freed without any key being pressed, so freeing one must itself make a release
// due. Each case frees an engine in a different way and then expects exactly one release from two
// calls.
TEST(HostMaintenance, AFreedEngineIsGivenBackAtTheNextCycleOutsideTheTyping) {
  enum Free { reclaimed, standby_not_wanted, standby_consumed };
  struct Case {
    const char* name;
    Free free;
  };
  const Case cases[] = {
      {"a released session reclaimed", reclaimed},
      {"a standby built but no longer wanted", standby_not_wanted},
      {"a standby consumed by a prewarm upgrade", standby_consumed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    int releases = 0;
    fx.host->m_release_free_memory = [&] { ++releases; };
    fx.host->acquire_session(u"client");
    if (c.free == reclaimed) {
      fx.host->release_session(u"client");
      fx.clock.advance(250);
      fx.host->reclaim_idle_sessions();
      ASSERT_TRUE(fx.host->m_sessions.empty());
    } else if (c.free == standby_not_wanted) {
      // Switching the variant during the build makes the finished standby unwanted, which frees
      // its engine.
      fx.before_engine = [&](bool defer) {
        if (defer) return;
        std::lock_guard lock(fx.host->m_lock);
        fx.host->m_config.dictionary_variant = dv_traditional;
      };
      fx.host->build_standby_session();
      ASSERT_FALSE(fx.host->m_standby_session);
    } else {
      fx.host->mark_session_active(u"client", true);
      fx.host->queue_session_prewarm(u"client");
      fx.clock.advance(kx_memory_release_pause_ms);
      fx.host->release_free_memory();  // the activation's pause
      // The activation counted as typing and brought a release of its own. Starting again from
      // zero leaves only the one owed for the engine that the upgrade frees.
      releases = 0;
      fx.host->build_standby_session();
      fx.host->perform_session_prewarm();
      ASSERT_FALSE(fx.host->m_standby_session);
      ASSERT_FALSE(fx.host->m_sessions.at(u"client")->m_engine->dictionary_models_deferred());
    }
    fx.host->release_free_memory();
    EXPECT_EQ(releases, 1);
    fx.host->release_free_memory();
    EXPECT_EQ(releases, 1);

    // An engine freed while the user types waits for the pause.
    fx.host->acquire_session(u"other");
    fx.host->release_session(u"other");
    fx.clock.advance(250);
    // No session has this id, yet the input still counts as typing and holds the release back.
    fx.host->note_session_input(u"typing");
    fx.host->reclaim_idle_sessions();
    fx.host->release_free_memory();
    EXPECT_EQ(releases, 1);
    fx.clock.advance(kx_memory_release_pause_ms);
    fx.host->release_free_memory();
    EXPECT_EQ(releases, 2);
  }
}

// The file pages go once for every standby kept, never for one built but
// no longer wanted nor when none is built.
TEST(HostMaintenance, FilePagesGoOnceForEveryStandbyKept) {
  enum Build { kept, not_wanted, typing };
  struct Case {
    const char* name;
    Build build;
    int releases;
  };
  const Case cases[] = {
      {"a standby kept", kept, 1},
      {"a standby built but no longer wanted", not_wanted, 0},
      {"no standby while the user types", typing, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    int releases = 0;
    fx.host->m_release_file_pages = [&] { ++releases; };
    fx.host->acquire_session(u"client");
    if (c.build == not_wanted) {
      fx.before_engine = [&](bool defer) {
        if (defer) return;
        std::lock_guard lock(fx.host->m_lock);
        fx.host->m_config.dictionary_variant = dv_traditional;
      };
    }
    // The clock is not moved afterwards, so the 120 ms pause is not reached by either of the two
    // build calls.
    if (c.build == typing) fx.host->note_session_input(u"client");
    fx.host->build_standby_session();
    EXPECT_EQ(fx.host->m_standby_session != nullptr, c.build == kept);
    EXPECT_EQ(releases, c.releases);
    // The variant is already switched by now, so a second build would start from it and its
    // standby could be kept, which is not what this case counts.
    if (c.build == not_wanted) continue;
    // A standby is there already, or the user still types: none is built.
    fx.host->build_standby_session();
    EXPECT_EQ(releases, c.releases);
  }
}

TEST(HostMaintenance, AnExceptionSkipsTheRestOfItsCycleAndTheThreadGoesOn) {
  TkxHostServiceFixture fx(false);
  std::atomic<int> failures{0};
  // Installed before the host starts, so the thread cannot build a standby without passing here.
  // Only the first full build fails; fast-started engines are let through, so acquiring the client
  // session still works.
  fx.before_engine = [&](bool defer) {
    if (!defer && failures.load() < 1) {
      ++failures;
      throw std::runtime_error("standby failed");
    }
  };
  fx.start(true);
  fx.host->acquire_session(u"client");
  fx.host->release_session(u"client");
  fx.clock.advance(250);
  ASSERT_TRUE(pump_until(fx, [&] {
    std::lock_guard lock(fx.host->m_lock);
    return fx.host->m_sessions.empty();
  }));
  // The host is destroyed before the log is searched.
  fx.host.reset();
  EXPECT_NE(fx.log_text().find("[WARN] maintenance exception std::runtime_error: standby failed"), std::string::npos);
}

TEST(HostMaintenance, TheWakeupEventKeepsOneSignalForOneWait) {
  TkxAutoResetEvent event;
  EXPECT_EQ(event.wait(0), TkxWakeupWait::ww_timeout);
  event.set();
  // The second set finds the event already signalled and adds nothing: the first wait below takes
  // the signal and the next one times out.
  event.set();
  // Asking for the state does not use the signal up; the wait that follows still gets it.
  EXPECT_TRUE(event.signaled());
  EXPECT_EQ(event.wait(0), TkxWakeupWait::ww_signaled);
  EXPECT_EQ(event.wait(0), TkxWakeupWait::ww_timeout);
  std::thread setter([&] { event.set(); });
  // A wait of -1 has no time limit. The signal may come before or after the wait begins, and as it
  // is kept until taken, both orders end the wait.
  EXPECT_EQ(event.wait(-1), TkxWakeupWait::ww_signaled);
  setter.join();
}

}  // namespace
}  // namespace kx
