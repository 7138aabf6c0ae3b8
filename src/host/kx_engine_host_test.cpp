// The host object: session table, standby adoption, activation and its
// events, the prewarm queue, the configuration reload, the main-thread
// hand-off and teardown with a running maintenance thread.
#include "host/kx_engine_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/kx_config.h"
#include "common/kx_ipc_common.h"
#include "host/testing/kx_host_test_helpers.h"
#include "platform/kx_named_event.h"
#include "platform/kx_named_mutex.h"
#include "host/testing/kx_host_service_fixture.h"

namespace kx {
namespace {

using testing::TkxHostServiceFixture;
using testing::TkxProviderProbe;

// Sets the file's modification time (ms since the Unix epoch), so tests see
// a "newer" file without waiting for the clock.
void set_mtime_ms(const std::u16string& path, std::int64_t ms) {
  namespace fs = std::filesystem;
  // The file clock may count from another epoch than the system clock, so the Unix milliseconds
  // become a system time first and from_sys converts that; using ms directly as a file time could
  // land at a wrong date.
  const auto since_epoch = std::chrono::milliseconds(ms);
  const auto system_time = std::chrono::system_clock::time_point(since_epoch);
  fs::last_write_time(u8(path), std::chrono::file_clock::from_sys(system_time));
}

using testing::mtime_ms;

// Writes through a manager of its own and not through the host, so the host's recorded write time
// stays as it was and the save looks to it like an edit from outside. Compare
// persist_engine_config below, which does record the time.
void save_config(const std::u16string& path, const TkxEngineConfig& config) {
  TkxConfigManager manager(path, clmRequired);
  manager.save_engine_config(config);
}

// The fixture is built without a host so that the file exists before creation reads it. Both saved
// fields matter: the punctuation value coming back shows the file was read, and the input mode
// coming back as im_chinese shows that this one field is overridden afterwards.
TEST(EngineHost, CreationLoadsTheConfigurationButAlwaysStartsInChineseMode) {
  TkxHostServiceFixture fx(false);
  TkxEngineConfig saved = default_engine_config();
  saved.input_mode = im_english;
  saved.punctuation_full_width = false;
  save_config(fx.config_path(), saved);

  fx.start();
  EXPECT_EQ(fx.host->m_config.input_mode, im_chinese);
  EXPECT_FALSE(fx.host->m_config.punctuation_full_width);
  EXPECT_EQ(fx.host->m_config_path, fx.config_path());
  // Creation records the file's time as the baseline that later looks compare with; a baseline
  // left at 0 would make the unchanged file count as newer.
  EXPECT_GT(fx.host->m_last_config_write, 0);
  EXPECT_TRUE(fx.host->m_sessions.empty());
  // The counter holds the last id given out, so the first session built gets 1.
  EXPECT_EQ(fx.host->m_next_session_instance_id, 0u);
}

// Holds the configuration lock as another process would.
class TkxConfigLockHolder {
 public:
  // The current timeout is stored in m_timeout before the body lowers it to 50 ms, so the
  // destructor can put it back. The short timeout lets a load that is meant to fail do so quickly.
  // acquire(0) doesn't wait: if something else holds the mutex, the test fails here.
  TkxConfigLockHolder() : m_mutex(kx_config_mutex_name), m_timeout(config_lock_timeout_ms()) {
    set_config_lock_timeout_ms(50);
    EXPECT_EQ(m_mutex.acquire(0), TkxMutexWait::mw_acquired);
  }
  ~TkxConfigLockHolder() {
    m_mutex.release();
    set_config_lock_timeout_ms(m_timeout);
  }

 private:
  TkxNamedMutex m_mutex;
  int m_timeout;
};

// The holder lives in an inner scope, so its mutex and the lowered timeout are both gone before
// the second start. That start uses the same fixture and paths, which would show up anything the
// failed creation still held on to.
TEST(EngineHost, CreationFailsWhenTheConfigurationCannotBeLoadedAndLeavesNothingRunning) {
  TkxHostServiceFixture fx(false);
  {
    TkxConfigLockHolder busy;
    EXPECT_THROW(fx.start(true), TkxConfigLockError);
  }
  EXPECT_FALSE(fx.host);
  fx.start(true);  // the same place works once the lock is free
  EXPECT_TRUE(fx.host);
}

TEST(EngineHost, AReloadThatCannotTakeTheLockRaisesAndWaitsTheIntervalBeforeTheNextLook) {
  TkxHostServiceFixture fx;
  // Five seconds newer than the recorded time, so the file is due for a reload and the lock is the
  // one obstacle.
  set_mtime_ms(fx.config_path(), mtime_ms(fx.config_path()) + 5000);
  fx.clock.advance(1500);
  {
    TkxConfigLockHolder busy;
    EXPECT_THROW(fx.host->reload_engine_config_if_changed(), TkxConfigLockError);
  }
  // The look counts although it threw. Otherwise each following call would try the lock again at
  // once and could wait out the timeout every time.
  EXPECT_EQ(fx.host->m_last_config_check_tick, fx.clock.now_ms());
  fx.clock.advance(1499);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());
  fx.clock.advance(1);
  // 1499 + 1 ms after the failed look the interval is over. The reload succeeding now also shows
  // that the failure did not record the new file time; had it done so, the file would no longer
  // count as newer.
  EXPECT_TRUE(fx.host->reload_engine_config_if_changed());
}

TEST(EngineHost, AFirstRequestCreatesADeferredSessionAndLaterOnesFindIt) {
  TkxHostServiceFixture fx;
  // Takes a wakeup that may be left from the start, so that the one seen after the acquire comes
  // from the acquire.
  fx.take_wakeup();
  const TkxHostSessionPtr first = fx.host->acquire_session(u"client-a");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->m_session_id, u"client-a");
  EXPECT_EQ(first->m_instance_id, 1u);
  EXPECT_TRUE(first->m_engine->dictionary_models_deferred());
  EXPECT_TRUE(fx.take_wakeup());  // the maintenance thread builds a standby next
  EXPECT_NE(fx.log_text().find("Dictionary fast-start "), std::string::npos);

  fx.clock.advance(500);
  const TkxHostSessionPtr again = fx.host->acquire_session(u"client-a");
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->m_last_activity_tick, fx.clock.now_ms());  // touched
  EXPECT_FALSE(fx.take_wakeup());

  // Ids are compared exactly.
  const TkxHostSessionPtr other = fx.host->acquire_session(u"CLIENT-A");
  EXPECT_NE(other, first);
  EXPECT_EQ(other->m_instance_id, 2u);
  EXPECT_EQ(fx.host->m_sessions.size(), 2u);
}

// The second thread can share the first one's session only if the table is searched again once the
// create lock is free. A search made just before the wait would find nothing and lead to a second
// build.
TEST(EngineHost, TwoThreadsAcquiringOneNewIdCreateOneSession) {
  TkxHostServiceFixture fx;
  // The first creator blocks inside the engine build until the second thread
  // waits for the create lock.
  std::atomic<int> builds{0};
  std::atomic<bool> release{false};
  fx.before_engine = [&](bool) {
    ++builds;
    while (!release.load()) std::this_thread::yield();
  };
  TkxHostSessionPtr a, b;
  std::thread first([&] { a = fx.host->acquire_session(u"same"); });
  while (builds.load() == 0) std::this_thread::yield();
  std::thread second([&] { b = fx.host->acquire_session(u"same"); });
  // Gives the second thread time to reach the lock. If it is slower than 20 ms it finds the
  // finished session instead and the checks below still hold, so a loaded machine cannot make this
  // test fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  first.join();
  second.join();
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fx.host->m_sessions.size(), 1u);
  EXPECT_EQ(fx.host->m_next_session_instance_id, 1u);
}

// An id belongs to the build and not to the client: the standby takes 1 before anyone asks for it,
// and the session built for the second client gets 2.
TEST(EngineHost, InstanceIdsCountInBuildOrderAndAnAdoptedStandbyKeepsItsOwn) {
  TkxHostServiceFixture fx;
  fx.host->build_standby_session();
  ASSERT_TRUE(fx.host->m_standby_session);
  EXPECT_EQ(fx.host->m_standby_session->m_instance_id, 1u);
  EXPECT_FALSE(fx.host->m_standby_session->m_engine->dictionary_models_deferred());

  const TkxHostSessionPtr adopted = fx.host->acquire_session(u"first");
  EXPECT_EQ(adopted->m_instance_id, 1u);
  EXPECT_EQ(adopted->m_session_id, u"first");
  EXPECT_FALSE(adopted->m_engine->dictionary_models_deferred());  // full models, no build wait
  EXPECT_FALSE(fx.host->m_standby_session);
  EXPECT_NE(fx.log_text().find("Dictionary standby adopted "), std::string::npos);

  const TkxHostSessionPtr fast = fx.host->acquire_session(u"second");
  EXPECT_EQ(fast->m_instance_id, 2u);
  EXPECT_TRUE(fast->m_engine->dictionary_models_deferred());
  // One provider for the standby and one for the second session; adoption itself built none.
  EXPECT_EQ(fx.probes.size(), 2u);
}

TEST(EngineHost, AnAdoptedStandbyGetsTheCurrentConfiguration) {
  TkxHostServiceFixture fx;
  fx.host->build_standby_session();
  ASSERT_TRUE(fx.host->m_standby_session);

  // A reload after the build leaves the standby alone until it is adopted.
  const std::int32_t built_with = fx.host->m_standby_session->m_engine->config().candidate_color_scheme;
  TkxEngineConfig edited = fx.host->m_config;
  // Picks a value that differs from the one the standby was built with: 2 becomes 1, anything else
  // becomes 2. With an equal value the checks below would pass without any configuration being
  // handed over.
  edited.candidate_color_scheme = built_with == 2 ? 1 : 2;
  save_config(fx.config_path(), edited);
  ASSERT_TRUE(fx.host->reload_engine_config(true));
  // The forced reload changed the host's configuration but not the standby's engine, so adoption
  // has to apply it; the client would otherwise start with the old scheme.
  EXPECT_EQ(fx.host->m_standby_session->m_engine->config().candidate_color_scheme, built_with);

  const TkxHostSessionPtr adopted = fx.host->acquire_session(u"client");
  EXPECT_EQ(adopted->m_engine->config().candidate_color_scheme, edited.candidate_color_scheme);
}

// Deactivating a session that does not own the input must leave the owner alone, since a client's
// late deactivation can arrive after another has taken over. The owner is matched without regard
// to case, unlike the lookup in the session table.
TEST(EngineHost, ActivationKeepsOneOwnerAndDeactivationFollowsIt) {
  struct Case {
    const char* name;
    std::u16string deactivated;
    bool owner_stays;
  };
  const Case cases[] = {
      {"another session", u"other", true},
      {"the owner", u"owner", false},
      {"the owner in another case", u"OWNER", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    fx.host->acquire_session(u"owner");
    fx.host->acquire_session(u"other");
    fx.host->mark_session_active(u"other", true);
    fx.host->mark_session_active(u"owner", true);
    // "other" was activated first and is gone from the set: activation replaces the earlier owner
    // and does not add to it.
    EXPECT_EQ(fx.host->m_active_sessions, std::set<std::u16string>{u"owner"});
    EXPECT_EQ(fx.host->m_active_owner_session_id, u"owner");

    fx.host->mark_session_active(c.deactivated, false);
    EXPECT_EQ(fx.host->has_recent_input_activity(), c.owner_stays);
    EXPECT_EQ(fx.host->m_active_owner_session_id, c.owner_stays ? u"owner" : u"");
  }
}

TEST(EngineHost, ActivationSignalsTheActiveEventAndDeactivationBoth) {
  TkxHostServiceFixture fx;
  TkxNamedEvent active(u8(engine_active_event_name()));
  TkxNamedEvent inactive(u8(engine_inactive_event_name()));
  ASSERT_TRUE(active.valid());
  ASSERT_TRUE(inactive.valid());

  fx.host->mark_session_active(u"client", true);
  // A successful wait also takes the signal, which is why the same event can be checked again
  // after each step and times out after the empty id.
  EXPECT_EQ(active.wait(0), TkxEventWait::ew_signaled);
  EXPECT_EQ(inactive.wait(0), TkxEventWait::ew_timeout);

  fx.host->mark_session_active(u"client", false);
  EXPECT_EQ(active.wait(0), TkxEventWait::ew_signaled);
  EXPECT_EQ(inactive.wait(0), TkxEventWait::ew_signaled);

  // An empty id is no client: nothing changes, nothing is signalled.
  fx.host->mark_session_active(u"", true);
  EXPECT_EQ(active.wait(0), TkxEventWait::ew_timeout);
  EXPECT_FALSE(fx.host->has_recent_input_activity());
}

// A release request marks the session and leaves it in the table, so a client that comes back
// before the reclaim keeps the same object, and activating it withdraws the request.
TEST(EngineHost, ActivityFollowsActivationAndTheActivationReactivatesTheSession) {
  TkxHostServiceFixture fx;
  const TkxHostSessionPtr s = fx.host->acquire_session(u"client");
  fx.host->release_session(u"client");
  ASSERT_TRUE(s->m_release_requested);
  EXPECT_FALSE(fx.host->has_recent_input_activity());

  fx.clock.advance(100);
  fx.host->mark_session_active(u"client", true);
  EXPECT_TRUE(fx.host->has_recent_input_activity());
  EXPECT_FALSE(s->m_release_requested);
  EXPECT_EQ(fx.host->m_last_user_activity_tick, fx.clock.now_ms());

  fx.host->mark_session_active(u"client", false);
  EXPECT_FALSE(fx.host->has_recent_input_activity());
  fx.host->mark_session_active(u"client", true);
  EXPECT_TRUE(fx.host->has_recent_input_activity());
}

TEST(EngineHost, NoteSessionInputTouchesTheSessionAndRecordsActivity) {
  TkxHostServiceFixture fx;
  const TkxHostSessionPtr s = fx.host->acquire_session(u"client");
  fx.clock.advance(700);
  fx.host->note_session_input(u"client");
  EXPECT_EQ(s->m_last_activity_tick, fx.clock.now_ms());
  EXPECT_EQ(fx.host->m_last_user_activity_tick, fx.clock.now_ms());

  // Moves the clock on, so that activity wrongly recorded for the empty id would show as a tick
  // equal to now.
  fx.clock.advance(700);
  fx.host->note_session_input(u"");
  EXPECT_NE(fx.host->m_last_user_activity_tick, fx.clock.now_ms());
}

TEST(EngineHost, OnlyAnActiveUnreleasedSessionIsQueuedForPrewarmAndOnlyOnce) {
  struct Case {
    const char* name;
    bool create;
    bool activate;
    bool release;
    bool queued_before;
    bool expect_queued;
  };
  const Case cases[] = {
      {"active session", true, true, false, false, true},     {"no session", false, false, false, false, false},
      {"inactive session", true, false, false, false, false}, {"released session", true, true, true, false, false},
      {"already pending", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostServiceFixture fx;
    if (c.create) fx.host->acquire_session(u"client");
    if (c.activate) fx.host->mark_session_active(u"client", true);
    // The flag is set on the session itself and not through release_session, so the host still
    // counts the client as active and the flag alone has to keep it out of the queue. The lookup
    // and the change share one hold of m_lock.
    if (c.release) {
      std::lock_guard lock(fx.host->m_lock);
      fx.host->find_session_locked(u"client")->request_release();
    }
    if (c.queued_before) fx.host->queue_session_prewarm(u"client");
    // The baseline is 1 in the already pending case and 0 in the others, so a queued entry is
    // recognised by growth and not by size.
    const std::size_t queued_before = fx.host->m_session_prewarm_queue.size();
    // Clears wakeups from the setup steps; the check below then answers for the last queue call
    // alone.
    fx.take_wakeup();

    fx.host->queue_session_prewarm(u"client");
    const bool queued = fx.host->m_session_prewarm_queue.size() == queued_before + 1;
    EXPECT_EQ(queued, c.expect_queued);
    EXPECT_EQ(fx.take_wakeup(), c.expect_queued);
    // The pending set holds the id both when this call queued it and when the earlier one did.
    EXPECT_EQ(fx.host->m_session_prewarm_pending.count(u"client"), c.expect_queued || c.queued_before ? 1u : 0u);
  }
}

// The queue is filled by hand with "a" and "A", which share one pending entry because ids are
// matched without regard to case here. Dropping "a" must take out both and leave b before c; a
// leftover "A" would be prewarmed with no pending mark.
TEST(EngineHost, DroppingAPrewarmRemovesEveryQueuedEntryOfTheIdAndKeepsTheOrder) {
  TkxHostServiceFixture fx;
  fx.host->m_session_prewarm_queue = {u"a", u"b", u"A", u"c"};
  fx.host->m_session_prewarm_pending = {u"a", u"b", u"c"};
  fx.host->drop_session_prewarm(u"a");
  EXPECT_EQ(fx.host->m_session_prewarm_queue, (std::deque<std::u16string>{u"b", u"c"}));
  EXPECT_EQ(fx.host->m_session_prewarm_pending, (std::set<std::u16string>{u"b", u"c"}));
}

TEST(EngineHost, TheConfigurationFileIsLookedAtOnceIn1500MsAndOnlyReloadedWhenNewer) {
  TkxHostServiceFixture fx;
  const TkxHostSessionPtr s = fx.host->acquire_session(u"client");
  const std::int64_t original = mtime_ms(fx.config_path());
  const std::int32_t loaded = fx.host->m_config.candidate_color_scheme;

  // Not newer: no reload, but the look counts.
  fx.clock.advance(1500);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());

  TkxEngineConfig edited = fx.host->m_config;
  edited.candidate_color_scheme = 2;
  edited.input_mode = im_english;
  save_config(fx.config_path(), edited);
  // The time is set explicitly because a save made right after the fixture's own could get the
  // same file time on a coarse clock and then not count as newer.
  set_mtime_ms(fx.config_path(), original + 5000);

  // The interval runs from the previous look, even though that one reloaded nothing: 1499 ms is
  // too early and 1500 ms is enough.
  fx.clock.advance(1499);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());  // too soon to look again
  EXPECT_EQ(fx.host->m_config.candidate_color_scheme, loaded);
  fx.clock.advance(1);
  EXPECT_TRUE(fx.host->reload_engine_config_if_changed());
  EXPECT_EQ(fx.host->m_config.candidate_color_scheme, 2);
  EXPECT_EQ(fx.host->m_config.input_mode, im_english);  // a reload takes the mode too
  // The reload also reaches the engines of sessions in the table, in contrast to a waiting
  // standby.
  EXPECT_EQ(s->m_engine->config().candidate_color_scheme, 2);

  // Read once: the same time does not reload again.
  fx.clock.advance(5000);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());
}

TEST(EngineHost, AForcedReloadIgnoresTheIntervalAndTheFileTime) {
  TkxHostServiceFixture fx;
  const std::int64_t original = mtime_ms(fx.config_path());
  TkxEngineConfig edited = fx.host->m_config;
  edited.candidate_color_scheme = 3;
  save_config(fx.config_path(), edited);
  // Puts the old time back, and the clock is not advanced either, so neither condition of an
  // ordinary reload is met and the force argument alone explains the result.
  set_mtime_ms(fx.config_path(), original);

  EXPECT_TRUE(fx.host->reload_engine_config(true));
  EXPECT_EQ(fx.host->m_config.candidate_color_scheme, 3);
}

TEST(EngineHost, TheHostDoesNotReloadItsOwnWrite) {
  TkxHostServiceFixture fx;
  TkxEngineConfig changed = fx.host->m_config;
  changed.candidate_color_scheme = 4;
  fx.clock.advance(2000);
  fx.host->persist_engine_config(changed);
  // Persisting records the time of the file it has just written. Without this the next look would
  // take the host's own save for an outside edit and reload it.
  EXPECT_EQ(fx.host->m_last_config_write, static_cast<double>(mtime_ms(fx.config_path())));
  EXPECT_EQ(fx.host->m_last_config_check_tick, fx.clock.now_ms());
  // Longer than the 1500 ms interval, so the look does take place and the file time is the reason
  // it returns false.
  fx.clock.advance(2000);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());
}

TEST(EngineHost, AMissingConfigurationFileIsNeverReloadedUnlessForced) {
  TkxHostServiceFixture fx;
  ASSERT_TRUE(delete_file(u8(fx.config_path())));
  // A missing file reports time 0, which cannot be newer than the positive time recorded at
  // creation, so the look leaves the loaded configuration in place.
  EXPECT_EQ(fx.host->config_write_time(), 0);
  fx.clock.advance(2000);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());
}

TEST(EngineHost, APunctuationChangeOnReloadIsLoggedAtDebugLevel) {
  TkxHostServiceFixture fx;
  TkxEngineConfig edited = fx.host->m_config;
  edited.punctuation_full_width = !edited.punctuation_full_width;
  save_config(fx.config_path(), edited);
  {
    // Keep the debug log through the reload, which applies the file's [log].
    TkxConfigManager manager(fx.config_path(), clmRequired);
    TkxLogConfig log;
    log.enabled = true;
    log.level = ll_debug;
    log.log_path = fx.log_path();
    // This second save must leave the engine settings of the first untouched, as the one reload
    // below has to find both the punctuation change and the debug level.
    manager.save_log_config(log);
  }
  ASSERT_TRUE(fx.host->reload_engine_config(true));
  EXPECT_NE(fx.log_text().find(edited.punctuation_full_width
                                   ? "punctuation_change source=config_reload previous=0 current=1 mode=0"
                                   : "punctuation_change source=config_reload previous=1 current=0 mode=0"),
            std::string::npos);
}

// The test's own thread plays the main thread, so it has to pump the loop while the other thread
// waits.
TEST(EngineHost, RunOnMainThreadWaitsForTheLoopAndPostedWorkRunsThereLater) {
  TkxHostServiceFixture fx;
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  std::thread pipe([&] {
    EXPECT_TRUE(fx.host->run_on_main_thread([&] {
      // Stored before ran is set, and read by the test after the join, so the plain thread id
      // needs no lock.
      ran_on = std::this_thread::get_id();
      ran = true;
    }));
    // Returns only after the closure ran.
    EXPECT_TRUE(ran.load());
  });
  while (!ran.load()) fx.loop.process_pending();
  // Joining before pumping would hang: the thread waits for a closure that runs when this thread
  // processes the loop.
  pipe.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  int posted = 0;
  fx.host->post_to_main_thread([&] { ++posted; });
  // Posting defers the work even when the caller is already on the main thread, while
  // run_on_main_thread runs it at once there.
  EXPECT_EQ(posted, 0);
  fx.loop.process_pending();
  EXPECT_EQ(posted, 1);

  // On the main thread itself the closure runs at once.
  bool inline_ran = false;
  EXPECT_TRUE(fx.host->run_on_main_thread([&] { inline_ran = true; }));
  EXPECT_TRUE(inline_ran);
}

// The loop belongs to the fixture and outlives the host, so a closure left in it would still run
// at process_pending and could use a host that is gone.
TEST(EngineHost, WorkPostedByTheHostDoesNotOutliveIt) {
  TkxHostServiceFixture fx;
  int posted = 0;
  fx.host->post_to_main_thread([&] { ++posted; });
  fx.host.reset();
  fx.loop.process_pending();
  EXPECT_EQ(posted, 0);
}

// Reclaiming takes the session out of the table, but the object lives as long as a request holds
// it. A request therefore has to look the id up again under the lock and not rely on the pointer
// it got earlier.
TEST(EngineHost, AReclaimedSessionHeldByARequestStaysAliveAndIsFreedOnTheMainThread) {
  TkxHostServiceFixture fx;
  TkxHostSessionPtr held = fx.host->acquire_session(u"client");
  TkxHostSession* raw = held.get();
  {
    std::lock_guard lock(fx.host->m_lock);
    raw->request_release();
  }
  fx.clock.advance(250);
  fx.host->reclaim_idle_sessions();  // runs its closure at once: this is the main thread
  EXPECT_TRUE(fx.host->m_sessions.empty());
  {
    // A request re-validating under the lock no longer finds it.
    std::lock_guard lock(fx.host->m_lock);
    EXPECT_EQ(fx.host->find_session_locked(u"client"), nullptr);
  }
  EXPECT_FALSE(fx.probes.front().destroyed);
  EXPECT_EQ(raw->m_session_id, u"client");  // still a valid object

  // The request thread lets go; the main loop frees it.
  std::thread pipe([&] { held.reset(); });
  pipe.join();
  // Letting go of the last reference on another thread merely hands the object to the main loop;
  // the engine is destroyed when the loop runs.
  EXPECT_FALSE(fx.probes.front().destroyed);
  fx.loop.process_pending();
  EXPECT_TRUE(fx.probes.front().destroyed);

  // The id comes back as a new session.
  const TkxHostSessionPtr again = fx.host->acquire_session(u"client");
  // Instance ids are not reused, so a caller that remembers id 1 can tell the new session from the
  // reclaimed one although the client id is the same.
  EXPECT_EQ(again->m_instance_id, 2u);
}

TEST(EngineHost, TeardownWaitsForAMaintenanceThreadBlockedOnTheMainThread) {
  TkxHostServiceFixture fx(false);
  fx.start(true);
  fx.host->acquire_session(u"client");
  fx.host->release_session(u"client");
  fx.clock.advance(10000);
  // The thread's reclaim waits for the main loop, which nobody pumps. The
  // limit only guards against a hang (a loaded machine may be slow).
  for (int i = 0; i < 20000 && fx.loop.queued_count() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Something in the queue means the maintenance thread has posted its closure. Only then does the
  // reset meet the case under test, where joining the thread without pumping the loop would wait
  // for ever.
  ASSERT_GT(fx.loop.queued_count(), 0u);
  fx.host.reset();  // drains the loop for the thread, joins it, then frees
  EXPECT_TRUE(fx.probes.front().destroyed);
  EXPECT_NE(fx.log_text().find("session reclaimed session=client reason=released remaining=0"), std::string::npos);
}

TEST(EngineHost, TeardownOfAnIdleMaintenanceThreadFreesEverySession) {
  TkxHostServiceFixture fx(false);
  fx.start(true);
  fx.host->acquire_session(u"a");
  fx.host->acquire_session(u"b");
  fx.host.reset();
  // Two sessions need two engines, but the maintenance thread may also have built a standby, so
  // the count can be higher. The lower bound also keeps the loop below from passing on an empty
  // list.
  ASSERT_GE(fx.probes.size(), 2u);
  for (const auto& probe : fx.probes) EXPECT_TRUE(probe.destroyed);
}

// Records, when it goes, whether the sessions' engines were already freed.
class TkxTeardownProbeHint : public IkxModeHintWindow {
 public:
  // Keeps references, so the probe list and the counter must both outlive the window.
  TkxTeardownProbeHint(const std::deque<TkxProviderProbe>& probes, int& freed_engines_at_hint_teardown)
      : m_probes(probes), m_freed(freed_engines_at_hint_teardown) {}
  ~TkxTeardownProbeHint() override {
    // Replaces the starting value of -1, so a result of 0 means the window was destroyed and found
    // no engine freed, while -1 would mean it was not destroyed at all.
    m_freed = 0;
    for (const TkxProviderProbe& probe : m_probes) m_freed += probe.destroyed ? 1 : 0;
  }
  void show_hint(TkxPoint, std::int32_t, TkxInputMode, std::int32_t, std::int32_t) override {}
  void dismiss() override {}

 private:
  const std::deque<TkxProviderProbe>& m_probes;
  int& m_freed;
};

TEST(EngineHost, TeardownFreesTheModeHintWindowBeforeAnySession) {
  TkxHostServiceFixture fx;
  int freed_engines = -1;
  fx.host->m_mode_hint_window_factory = [&]() -> std::unique_ptr<IkxModeHintWindow> {
    return std::make_unique<TkxTeardownProbeHint>(fx.probes, freed_engines);
  };
  // Without a session there would be no engine to free too early, and the count of 0 would prove
  // nothing.
  fx.host->acquire_session(u"client");
  fx.host->show_mode_hint({10, 10}, 20, mhr_toggle);
  // The window appears once the loop has run, so the factory has to be set before this and the
  // check for the window comes after it.
  fx.loop.process_pending();
  ASSERT_TRUE(fx.host->m_mode_hint_window);
  // Reset explicitly while freed_engines is in scope: the local goes before fx does, and the
  // window writes to it when destroyed.
  fx.host.reset();
  EXPECT_EQ(freed_engines, 0);
  EXPECT_TRUE(fx.probes.front().destroyed);
}

}  // namespace
}  // namespace kx
