// The state, variant, shortcut, activity, release and reload commands of the
// host: one shared input state, saved once per change and applied to every
// session, with windows hidden before the request returns.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "common/kx_config.h"
#include "common/kx_shortcut.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_host_test_helpers.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::TkxHostServiceFixture;
using testing::TkxRecordingProvider;

using testing::mtime_ms;

// The tests call the host's commands directly and check the result in three places: m_config in
// memory, the configuration file, and each session's engine, candidates and window. The file is
// read back through a separate read-only manager, so a value found there was really written. Time
// and the main loop are driven by hand through fx.clock and fx.loop, which makes timings and
// posted work predictable. Commands that must wait for the main thread to hide windows run through
// fx.on_pipe_thread. Many tests note the log's length first, so that they search only the lines
// written afterwards.
TkxEngineConfig saved_config(const TkxHostServiceFixture& fx) {
  TkxConfigManager manager(fx.config_path(), clmReadOnly);
  return manager.load_engine_config();
}

// GoogleTest builds a new object for each test, so each one starts with its own host, windows and
// log.
class HostStateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a test creates its first session. The provider knows the single input "ni", which
    // is why the tests type nothing else.
    fx.fill_provider = [](TkxRecordingProvider& provider) {
      provider.m_lookup[u"ni"] = {fake_candidate(u"你", 900)};
      provider.m_exact[u"ni"] = provider.m_lookup[u"ni"];
    };
  }
  // Two sessions with a composition, stored candidates and a visible window.
  void two_composing_sessions() {
    // The order matters: a is warmed first, so fx.windows[0] belongs to a and fx.windows[1] to b,
    // and the hide counts below rely on that.
    for (const char16_t* id : {u"a", u"b"}) {
      fx.type(id, u"ni");
      TkxHostSessionPtr s = fx.host->acquire_session(id);
      {
        std::lock_guard lock(fx.host->m_lock);
        s->store_candidates(s->m_engine->get_candidates(), 0, 1, 0, u"ni", {});
      }
      s->warm_candidate_window();
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(fx.windows.size(), 2u);
  }
  // Takes m_lock itself, so callers need not hold it. The session must exist, since its pointer is
  // used without a check.
  bool has_stored_candidates(const std::u16string& id) {
    std::lock_guard lock(fx.host->m_lock);
    return !fx.session(id)->m_candidates.empty();
  }

  TkxHostServiceFixture fx;
};

TEST_F(HostStateCommands, EveryCommandButGetActiveRefusesAnEmptySessionId) {
  // Each output starts with the opposite of its default, so the checks below prove that a refused
  // call still wrote it.
  TkxInputMode mode = im_english;
  bool full = true, punct = true;
  TkxShortcutConfig shortcuts;
  TkxDictionaryVariant variant = dv_traditional;
  EXPECT_FALSE(fx.host->get_state(u"", mode, full, punct));
  EXPECT_EQ(mode, im_chinese);
  EXPECT_FALSE(full);
  EXPECT_FALSE(punct);
  EXPECT_FALSE(fx.host->get_shortcut_config(u"", shortcuts));
  EXPECT_EQ(shortcuts, default_shortcut_config());
  EXPECT_FALSE(fx.host->get_dictionary_variant(u"", variant));
  EXPECT_EQ(variant, dv_simplified);
  EXPECT_FALSE(fx.host->set_state(u"", im_english, false, false, u"tray"));
  EXPECT_FALSE(fx.host->set_dictionary_variant(u"", dv_traditional));
  EXPECT_FALSE(fx.host->set_active(u"", true));
  EXPECT_FALSE(fx.host->release_session(u""));
  bool active = true;
  EXPECT_TRUE(fx.host->get_active(active));
  EXPECT_FALSE(active);
  // None of the refused calls may leave a trace: no session was created, and the im_english passed
  // to set_state did not reach the host.
  EXPECT_TRUE(fx.host->m_sessions.empty());
  EXPECT_EQ(fx.host->m_config.input_mode, im_chinese);
}

TEST_F(HostStateCommands, ReadingTheStateAnswersTheHostsStateAndCreatesNoSession) {
  {
    // The values go straight into memory and not into the file. The configuration check made by
    // each read must therefore leave them alone, as the file has not changed.
    std::lock_guard lock(fx.host->m_lock);
    fx.host->m_config.full_width_mode = true;
    fx.host->m_config.punctuation_full_width = false;
    fx.host->m_config.dictionary_variant = dv_traditional;
  }
  TkxInputMode mode = im_english;
  bool full = false, punct = true;
  ASSERT_TRUE(fx.host->get_state(u"nobody", mode, full, punct));
  EXPECT_EQ(mode, im_chinese);
  EXPECT_TRUE(full);
  EXPECT_FALSE(punct);
  TkxDictionaryVariant variant = dv_simplified;
  ASSERT_TRUE(fx.host->get_dictionary_variant(u"nobody", variant));
  EXPECT_EQ(variant, dv_traditional);
  TkxShortcutConfig shortcuts;
  ASSERT_TRUE(fx.host->get_shortcut_config(u"nobody", shortcuts));
  // get_shortcut_config returns a normalized copy, so the expected value has to go through the
  // same step before the comparison.
  TkxShortcutConfig expected = fx.host->m_config.shortcuts;
  normalize_shortcut_config(expected);
  EXPECT_EQ(shortcuts, expected);
  EXPECT_TRUE(fx.host->m_sessions.empty());
}

TEST_F(HostStateCommands, SettingTheCurrentStateWritesNothingAndResetsNothing) {
  two_composing_sessions();
  // The file's modification time serves as proof: if it is the same after the call, nothing was
  // saved.
  const std::int64_t written = mtime_ms(fx.config_path());
  const TkxEngineConfig current = fx.host->m_config;
  ASSERT_TRUE(
      fx.host->set_state(u"a", current.input_mode, current.full_width_mode, current.punctuation_full_width, u"tray"));
  EXPECT_EQ(mtime_ms(fx.config_path()), written);
  EXPECT_EQ(fx.composition(u"a"), u"ni");
  EXPECT_EQ(fx.composition(u"b"), u"ni");
  EXPECT_TRUE(has_stored_candidates(u"b"));
  EXPECT_EQ(fx.windows[0]->m_hide_count, 0);
}

TEST_F(HostStateCommands, APunctuationFlipIsSavedAndAppliedWithoutTouchingCompositions) {
  two_composing_sessions();
  const bool before = fx.host->m_config.punctuation_full_width;
  const std::size_t mark = fx.log_text().size();
  // Only the punctuation differs from the current state, so mode_changed stays false and the
  // branch that resets engines and hides windows is not entered.
  ASSERT_TRUE(fx.host->set_state(u"a", im_chinese, false, !before, u"shortcut"));
  EXPECT_EQ(fx.host->m_config.punctuation_full_width, !before);
  EXPECT_EQ(saved_config(fx).punctuation_full_width, !before);
  for (const char16_t* id : {u"a", u"b"}) {
    SCOPED_TRACE(u8(id));
    EXPECT_EQ(fx.composition(id), u"ni");
    EXPECT_TRUE(has_stored_candidates(id));
    std::lock_guard lock(fx.host->m_lock);
    // The two engines get the value in different ways: a directly from set_state as the requester,
    // b through apply_config_to_all_sessions.
    EXPECT_EQ(fx.session(id)->m_engine->config().punctuation_full_width, !before);
  }
  // If punctuation was full width before, this reads previous=1 current=0; mode=0 stands for
  // Chinese input.
  const std::string expected = std::string("punctuation_change session=a source=shortcut previous=") +
                               (before ? "1" : "0") + " current=" + (before ? "0" : "1") +
                               " mode=0 shortcut_disabled=0";
  EXPECT_NE(fx.log_since(mark).find(expected), std::string::npos);
  // The host's own write is not reloaded as a change.
  fx.clock.advance(2000);
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());
}

TEST_F(HostStateCommands, AnInputModeSwitchResetsEverySessionAndHidesItsWindowBeforeReturning) {
  two_composing_sessions();
  // No sum of hide counts can be -1, so this value would show that the lambda never ran.
  std::int32_t hides_seen_at_return = -1;
  ASSERT_TRUE(fx.on_pipe_thread([&] {
    const bool ok = fx.host->set_state(u"a", im_english, false, fx.host->m_config.punctuation_full_width, u"tray");
    // Counted inside the lambda, right after set_state returns. A hide that was merely posted
    // could still be pending here, and the sum would fall short of 2, one for each window.
    hides_seen_at_return = fx.windows[0]->m_hide_count + fx.windows[1]->m_hide_count;
    return ok;
  }));
  EXPECT_EQ(hides_seen_at_return, 2);
  EXPECT_EQ(fx.host->m_config.input_mode, im_english);
  EXPECT_EQ(saved_config(fx).input_mode, im_english);
  for (const char16_t* id : {u"a", u"b"}) {
    SCOPED_TRACE(u8(id));
    EXPECT_EQ(fx.composition(id), u"");
    EXPECT_FALSE(has_stored_candidates(id));
  }
}

TEST_F(HostStateCommands, HidingSkipsASessionReplacedUnderTheSameId) {
  two_composing_sessions();
  TkxHostSessionRef stale;
  {
    std::lock_guard lock(fx.host->m_lock);
    stale = fx.session(u"a")->ref();
  }
  // The ref keeps the id a but now names an instance that does not exist, as if the session had
  // been replaced after the list was made.
  stale.instance_id += 100;
  // The list holds a stale instance, an unknown id and a live session. The first two are skipped
  // without ending the loop, so only b's window is hidden.
  fx.host->hide_listed_candidate_windows({stale, {u"gone", 1}, fx.session(u"b")->ref()});
  EXPECT_EQ(fx.windows[0]->m_hide_count, 0);
  EXPECT_EQ(fx.windows[1]->m_hide_count, 1);
}

TEST_F(HostStateCommands, SettingTheCurrentVariantSavesNothingAndLogsUnchanged) {
  two_composing_sessions();
  const std::int64_t written = mtime_ms(fx.config_path());
  const std::size_t mark = fx.log_text().size();
  ASSERT_TRUE(fx.host->set_dictionary_variant(u"a", dv_simplified));
  EXPECT_EQ(mtime_ms(fx.config_path()), written);
  EXPECT_EQ(fx.composition(u"a"), u"ni");
  // Without a change the sync and persist timers are never started and stay 0; total is 0 because
  // the test's clock does not move during the call.
  EXPECT_NE(fx.log_since(mark).find("[DEBUG] perf set_variant session=a variant=0 sync=0 persist=0 total=0 changed=0"),
            std::string::npos);
}

TEST_F(HostStateCommands, MixedWubiInputStaysOnTheSimplifiedVariant) {
  {
    std::lock_guard lock(fx.host->m_lock);
    fx.host->m_config.wubi_mixed = true;
  }
  // The call succeeds although the switch is refused. The log shows the requested variant as 1
  // next to changed=0, while m_config stays simplified.
  ASSERT_TRUE(fx.host->set_dictionary_variant(u"a", dv_traditional));
  EXPECT_EQ(fx.host->m_config.dictionary_variant, dv_simplified);
  EXPECT_NE(fx.log_text().find("perf set_variant session=a variant=1 sync=0 persist=0 total=0 changed=0"),
            std::string::npos);
}

TEST_F(HostStateCommands, AVariantSwitchResetsTheRequesterClearsEveryPageAndQueuesThePrewarm) {
  two_composing_sessions();
  // Only a is marked active, and the prewarm queue checked at the end holds only a.
  fx.host->mark_session_active(u"a", true);
  ASSERT_TRUE(fx.on_pipe_thread([&] { return fx.host->set_dictionary_variant(u"a", dv_traditional); }));
  EXPECT_EQ(fx.host->m_config.dictionary_variant, dv_traditional);
  EXPECT_EQ(saved_config(fx).dictionary_variant, dv_traditional);
  EXPECT_EQ(fx.composition(u"a"), u"");
  // The other engine keeps its composition until its next key request.
  EXPECT_EQ(fx.composition(u"b"), u"ni");
  // Both pages are gone although b's composition is still there: stored candidates are cleared for
  // each session, but only the requester's engine is reset.
  EXPECT_FALSE(has_stored_candidates(u"a"));
  EXPECT_FALSE(has_stored_candidates(u"b"));
  // The requester is part of the same pass as the others, so each window is hidden exactly once.
  EXPECT_EQ(fx.windows[0]->m_hide_count, 1);
  EXPECT_EQ(fx.windows[1]->m_hide_count, 1);
  {
    std::lock_guard lock(fx.host->m_lock);
    EXPECT_EQ(fx.session(u"a")->m_engine->config().dictionary_variant, dv_traditional);
  }
  EXPECT_EQ(fx.host->m_session_prewarm_queue, std::deque<std::u16string>{u"a"});
  EXPECT_NE(fx.log_text().find("perf set_variant session=a variant=1"), std::string::npos);
  EXPECT_NE(fx.log_text().find("changed=1"), std::string::npos);
}

// Follows an activation in order: session, activity and prewarm entry are there when set_active
// returns, but the window appears only once the main loop has run.
TEST_F(HostStateCommands, ActivationCreatesTheSessionWarmsItsWindowAndQueuesItsPrewarm) {
  ASSERT_TRUE(fx.host->set_active(u"client", true));
  bool active = false;
  ASSERT_TRUE(fx.host->get_active(active));
  EXPECT_TRUE(active);
  ASSERT_NE(fx.session(u"client"), nullptr);
  EXPECT_EQ(fx.host->m_session_prewarm_queue, std::deque<std::u16string>{u"client"});
  EXPECT_TRUE(fx.windows.empty());
  fx.loop.process_pending();  // the warm-up waits for the main thread
  EXPECT_EQ(fx.windows.size(), 1u);

  ASSERT_TRUE(fx.host->set_active(u"client", false));
  ASSERT_TRUE(fx.host->get_active(active));
  EXPECT_FALSE(active);
}

TEST_F(HostStateCommands, AWarmUpForASessionDeactivatedMeanwhileDoesNothing) {
  ASSERT_TRUE(fx.host->set_active(u"client", true));
  // The warm-up posted by the activation is still waiting at this point. Deactivating takes the id
  // out of m_active_sessions, so the callback returns before it creates a window.
  ASSERT_TRUE(fx.host->set_active(u"client", false));
  fx.loop.process_pending();
  EXPECT_TRUE(fx.windows.empty());
}

TEST_F(HostStateCommands, ReleasingMarksTheSessionDeactivatesItAndDropsItsPrewarm) {
  ASSERT_TRUE(fx.host->set_active(u"client", true));
  // Uses up a wakeup the activation may have left, so the one found below must come from
  // release_session.
  fx.take_wakeup();
  ASSERT_TRUE(fx.host->release_session(u"client"));
  EXPECT_TRUE(fx.take_wakeup());
  bool active = true;
  fx.host->get_active(active);
  EXPECT_FALSE(active);
  {
    std::lock_guard lock(fx.host->m_lock);
    // The session is still in the map, merely flagged; reclaiming it is a separate step that this
    // test does not run.
    EXPECT_TRUE(fx.session(u"client")->m_release_requested);
  }
  EXPECT_TRUE(fx.host->m_session_prewarm_queue.empty());
  EXPECT_TRUE(fx.host->m_session_prewarm_pending.empty());

  // An id without a session is fine too.
  EXPECT_TRUE(fx.host->release_session(u"nobody"));
  EXPECT_EQ(fx.session(u"nobody"), nullptr);
}

TEST_F(HostStateCommands, ReloadingAppliesAnEditedFileWhoseTimeDidNotChange) {
  const std::int64_t written = mtime_ms(fx.config_path());
  TkxEngineConfig edited = fx.host->m_config;
  edited.full_width_mode = !edited.full_width_mode;
  {
    TkxConfigManager manager(fx.config_path(), clmRequired);
    manager.save_engine_config(edited);
  }
  // Puts the old time back after the save, so the file has new content under an unchanged time.
  std::filesystem::last_write_time(
      u8(fx.config_path()),
      std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(std::chrono::milliseconds(written))));
  fx.clock.advance(2000);
  // The ordinary check sees no change and leaves the old value; only the forced reload that
  // follows picks up the flipped full_width_mode.
  EXPECT_FALSE(fx.host->reload_engine_config_if_changed());
  EXPECT_TRUE(fx.host->reload_config_now());
  EXPECT_EQ(fx.host->m_config.full_width_mode, edited.full_width_mode);
}

TEST_F(HostStateCommands, SessionIdsCannotBreakOrForgeLogLines) {
  const std::u16string forged = u"x\r\n[ERROR] forged\ty";
  const std::size_t mark = fx.log_text().size();
  // This call, the candidate removal and the reclaim each write the id to the log on a separate
  // path, and the loop at the end looks for all three lines.
  ASSERT_TRUE(fx.host->set_dictionary_variant(forged, dv_simplified));
  fx.host->remove_user_candidate(forged, 0);
  const TkxHostSessionPtr session = fx.host->acquire_session(forged);
  ASSERT_TRUE(session);
  // The instance id and activity tick are the session's current ones, so the request matches the
  // live session and the reclaim goes through.
  ASSERT_TRUE(
      fx.host->reclaim_session_on_ui_thread(forged, session->m_instance_id, session->m_last_activity_tick, "idle"));
  const std::string log = fx.log_since(mark);
  EXPECT_EQ(log.find("\n[ERROR] forged"), std::string::npos) << log;
  // In the log each control character becomes a backslash and a letter, so the line break in the
  // id turns into the four visible characters \r\n and the entry stays on one line.
  const std::string escaped = "session=x\\r\\n[ERROR] forged\\ty";
  for (const char* line : {"[DEBUG] perf set_variant ", "[DEBUG] remove user candidate ", "[INFO] session reclaimed "})
    EXPECT_NE(log.find(std::string(line) + escaped), std::string::npos) << line << "\n" << log;
}

TEST_F(HostStateCommands, LiveSessionsAreCappedIdleOnesGiveWayFocusedOnesNever) {
  // Takes m_lock for the copy and returns plain ids, so the checks can compare the whole set of
  // live sessions at once.
  const auto ids = [&] {
    std::lock_guard lock(fx.host->m_lock);
    std::vector<std::u16string> out;
    for (const auto& [id, session] : fx.host->m_sessions) out.push_back(id);
    return out;
  };
  ASSERT_TRUE(ids().empty());
  fx.host->m_max_live_sessions = 3;
  ASSERT_TRUE(fx.host->acquire_session(u"s1"));
  ASSERT_TRUE(fx.host->acquire_session(u"s2"));
  ASSERT_TRUE(fx.host->set_active(u"s3", true));
  {
    // s2 was typed into after s1, so s1 has been idle the longest.
    std::lock_guard lock(fx.host->m_lock);
    fx.host->m_sessions[u"s1"]->m_last_activity_tick = 1;
    fx.host->m_sessions[u"s2"]->m_last_activity_tick = 2;
  }
  const std::size_t mark = fx.log_text().size();

  // Full: the one unfocused session is reclaimed for the new one.
  ASSERT_TRUE(fx.host->acquire_session(u"s4"));
  // With a limit of 3, s1 goes first, which leaves the 2 sessions named in the log line, and s4
  // then brings the count back to 3.
  EXPECT_EQ(ids(), (std::vector<std::u16string>{u"s2", u"s3", u"s4"}));
  EXPECT_NE(fx.log_since(mark).find("[INFO] session reclaimed session=s1 reason=limit remaining=2"), std::string::npos)
      << fx.log_since(mark);

  // Full of focused sessions: the new one is refused, nothing is dropped.
  {
    std::lock_guard lock(fx.host->m_lock);
    // Marking all three as active leaves no session that may be reclaimed, so the next new id has
    // to be turned away.
    fx.host->m_active_sessions = {u"s2", u"s3", u"s4"};
  }
  EXPECT_FALSE(fx.host->acquire_session(u"s5"));
  // set_active stops as soon as it gets no session, so s5 is not marked active either.
  EXPECT_FALSE(fx.host->set_active(u"s5", true));
  bool handled = true;
  EXPECT_FALSE(fx.host->test_key(u"s5", VK_A, TkxKeyState{}, handled));
  EXPECT_EQ(ids(), (std::vector<std::u16string>{u"s2", u"s3", u"s4"}));
  EXPECT_NE(fx.log_since(mark).find("[WARN] session refused session=s5: 3 live sessions, none idle"),
            std::string::npos);
}

}  // namespace
}  // namespace kx
