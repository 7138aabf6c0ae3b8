// Driving a session's candidate window: fills, placement, the coalescing of
// caret reports. Sessions here have no host; clicks through a host are in
// kx_engine_host_keys_test.cpp.
#include <gtest/gtest.h>

#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/core/testing/kx_typed_letters.h"
#include "host/testing/kx_lone_session.h"
#include "host/kx_candidate_placement.h"
#include "host/kx_host_session.h"
#include "host/kx_recording_candidate_window.h"
#include "platform/kx_clock.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using Show = TkxRecordingCandidateWindow::TkxShowCall;

// Builds a session without an owner on a manual clock, a recording dictionary and a recording
// window, so tests can read back each call the window received. Tests drive it as the host does:
// type stores a page, stage offers a caret report, run_placement plays the main thread's part.
class TkxWindowFixture {
 public:
  explicit TkxWindowFixture(const TkxEngineConfig& config = TkxEngineConfig{}) {
    set_current_clock(&clock);
    auto dictionary = std::make_unique<testing::TkxRecordingDictionary>();
    // Both keys yield the same three words, so typing "i" after "n" makes a newer state that still
    // has candidates to show.
    for (const char16_t* key : {u"n", u"ni"})
      dictionary->m_lookup[key] = {testing::word(u"你", 900), testing::word(u"泥", 800), testing::word(u"尼", 700)};
    session = testing::make_lone_session(u"s", 1, config, std::move(dictionary), window);
  }
  ~TkxWindowFixture() {
    // The clock and both screen sources are set process-wide, so they are put back for the tests
    // that follow.
    set_monitor_dpi_source({});
    set_virtual_screen_source({});
    set_current_clock(nullptr);
  }

  // Types letters and stores the page, as a key request does.
  void type(std::u16string_view letters) {
    testing::type_letters(*session->m_engine, letters);
    testing::store_engine_page(*session);
  }

  // Fixes what the staging tests don't vary: a reported caret, a line height of 20, and a target
  // that is neither terminal-like nor comless.
  void stage(TkxPoint caret, TkxCaretAnchorSource source, std::int32_t score, bool& should_queue) {
    session->stage_candidate_apply(caret, true, 20, false, false, source, score, should_queue);
  }

  // Takes the staged report and applies it, as the queued closure does.
  bool run_placement() {
    TkxPoint caret;
    bool has = false, terminal = false, comless = false;
    std::int32_t height = 0, score = 0;
    TkxCaretAnchorSource source = casCursor;
    std::uint64_t generation = 0;
    // False means no report was waiting, so nothing was applied either.
    if (!session->consume_pending_candidate_apply(caret, has, height, terminal, comless, source, score, generation))
      return false;
    session->apply_candidate_state(caret, has, height, terminal, comless, source, score, generation);
    return true;
  }

  // Starts well above zero, so a recorded apply tick can't be mistaken for the 0 that means no
  // placement was made yet.
  TkxManualClock clock{100000};
  // Stays null until the session creates its window, which lets tests check that no window was
  // made.
  TkxRecordingCandidateWindow* window = nullptr;
  std::unique_ptr<TkxHostSession> session;
};

TEST(CandidateWindowDriving, ReportsStagedBeforeTheMainThreadRunsCoalesceIntoTheBest) {
  TkxWindowFixture fx;
  fx.type(u"n");
  bool queue = false;
  fx.stage({10, 10}, casGui, 5, queue);
  EXPECT_TRUE(queue);
  fx.stage({20, 20}, casCursor, 7, queue);  // higher score wins
  // The first report already asked for a placement, so a better one replaces its data without
  // asking for another.
  EXPECT_FALSE(queue);
  fx.stage({30, 30}, casImm, 6, queue);  // lower score loses whatever its source
  fx.stage({40, 40}, casTsf, 7, queue);  // equal score, higher rank wins
  fx.stage({50, 50}, casGui, 7, queue);  // equal score, lower rank loses
  fx.stage({60, 60}, casTsf, 7, queue);  // equal score and rank: the later one
  EXPECT_FALSE(queue);

  TkxPoint caret;
  bool has = false, terminal = true, comless = true;
  std::int32_t height = 0, score = 0;
  TkxCaretAnchorSource source = casCursor;
  std::uint64_t generation = 0;
  ASSERT_TRUE(
      fx.session->consume_pending_candidate_apply(caret, has, height, terminal, comless, source, score, generation));
  EXPECT_EQ(caret, (TkxPoint{60, 60}));
  EXPECT_EQ(source, casTsf);
  EXPECT_EQ(score, 7);
  EXPECT_TRUE(has);
  EXPECT_EQ(height, 20);
  // No typing happened between the reports, so the placement still belongs to the current state.
  EXPECT_EQ(generation, fx.session->m_candidate_generation);

  // Nothing staged any more: defaults and the current generation.
  EXPECT_FALSE(
      fx.session->consume_pending_candidate_apply(caret, has, height, terminal, comless, source, score, generation));
  EXPECT_EQ(caret, TkxPoint{});
  EXPECT_EQ(source, casCursor);
  EXPECT_EQ(score, 0);
  EXPECT_FALSE(has);
}

TEST(CandidateWindowDriving, AStagedReportFollowsTheStateThatChangedMeanwhile) {
  TkxWindowFixture fx;
  fx.type(u"n");
  bool queue = false;
  fx.stage({10, 10}, casTsf, 5, queue);
  const std::uint64_t staged_for = fx.session->m_pending_candidate_generation;
  fx.type(u"i");                            // a newer state, dirty
  fx.stage({10, 10}, casCursor, 1, queue);  // loses, but the staged placement now targets the new state
  // The losing report left the caret alone, yet the state was dirty, and that alone moves the
  // generation forward.
  EXPECT_GT(fx.session->m_pending_candidate_generation, staged_for);
  EXPECT_EQ(fx.session->m_pending_candidate_generation, fx.session->m_candidate_generation);
}

// Each case places once with score 5 from casTsf, then offers a second report. The limit of 35 ms
// is inclusive: at 35 the worse report is dropped, at 36 it is staged.
TEST(CandidateWindowDriving, AWorseReportRightAfterAPlacementIsDroppedWhileTheStateIsClean) {
  const struct {
    const char* name;
    std::uint64_t after_ms;
    bool dirty;
    std::int32_t score;
    TkxCaretAnchorSource source;
    bool staged;
  } cases[] = {
      {"lower score within 35 ms", 20, false, 4, casTsf, false},
      {"same score, lower rank", 20, false, 5, casCursor, false},
      {"same score and rank", 20, false, 5, casTsf, true},
      {"higher score", 20, false, 6, casCursor, true},
      {"dirty state", 20, true, 4, casTsf, true},
      {"after 35 ms", 36, false, 4, casTsf, true},
      {"at 35 ms", 35, false, 4, casTsf, false},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, because the last apply's tick, score and source decide the
    // outcome.
    TkxWindowFixture fx;
    fx.type(u"n");
    bool queue = false;
    fx.stage({100, 100}, casTsf, 5, queue);
    ASSERT_TRUE(fx.run_placement());
    // The placement has to leave the state clean, or the second report would be staged regardless
    // of its score.
    ASSERT_FALSE(fx.session->m_candidate_dirty) << c.name;
    fx.clock.advance(c.after_ms);
    // Typing stores a newer state and makes it dirty, which bypasses the comparison with the last
    // placement.
    if (c.dirty) fx.type(u"i");
    fx.stage({110, 100}, c.source, c.score, queue);
    // queue is still true from the first report; staging resets it at the start, so a false here
    // really comes from the second one.
    EXPECT_EQ(queue, c.staged) << c.name;
    EXPECT_EQ(fx.session->m_candidate_apply_queued, c.staged) << c.name;
  }
}

TEST(CandidateWindowDriving, PlacementFollowsTheCaretAndTheTarget) {
  const struct {
    const char* name;
    std::int32_t dpi;
    TkxPoint caret;
    bool has_caret;
    std::int32_t line_height;
    bool comless;
    TkxCaretAnchorSource source;
    // The fields follow show_at: x, y, whether the window goes above, the clearance above, and the
    // clearance if it is flipped. A line of 30 with a gap of 6 gives y 406 and 36; the line of 200
    // gets a gap of 10, hence 410 and 210.
    Show expected;
  } cases[] = {
      {"no caret position", 96, {0, 0}, false, 0, false, casCursor, {200, 200, false, 0}},
      {"reported caret", 96, {300, 400}, true, 30, false, casTsf, {300, 406, false, 0, 36}},
      {"guessed caret", 96, {300, 400}, false, 0, false, casCursor, {300, 420, false, 0, 20}},
      {"tall TSF line", 96, {300, 400}, true, 200, false, casTsf, {300, 410, false, 0, 210}},
      {"comless IMM, tall line", 96, {300, 400}, true, 100, true, casImm, {300, 400, true, 64}},
      {"comless IMM, short line", 96, {300, 400}, true, 10, true, casImm, {300, 400, true, 20}},
      {"comless fallback, mid line", 96, {300, 400}, true, 40, true, casComlessFallback, {300, 400, true, 40}},
      {"comless IMM at 144 dpi", 144, {300, 400}, true, 100, true, casImm, {300, 400, true, 96}},
      {"comless TSF stays below", 96, {300, 400}, true, 30, true, casTsf, {300, 406, false, 0, 36}},
  };
  for (const auto& c : cases) {
    TkxWindowFixture fx;
    const std::int32_t dpi = c.dpi;
    // The same dpi for every point, so the scaled bounds are known: at 144 dpi the upper limit of
    // 64 becomes 96.
    set_monitor_dpi_source([dpi](TkxPoint) { return dpi; });
    fx.type(u"n");
    fx.session->apply_candidate_state(c.caret, c.has_caret, c.line_height, false, c.comless, c.source, 3,
                                      fx.session->m_candidate_generation);
    ASSERT_NE(fx.window, nullptr) << c.name;
    ASSERT_EQ(fx.window->m_shows.size(), 1u) << c.name;
    EXPECT_EQ(fx.window->m_shows[0], c.expected) << c.name;
    // Without a caret there is no anchor to prepare, though the window is still shown at its fixed
    // position.
    EXPECT_EQ(fx.window->m_prepared_anchors.size(), c.caret == TkxPoint{} ? 0u : 1u) << c.name;
    // Source, score and tick are recorded for the fixed position too, so later reports are weighed
    // against it.
    EXPECT_EQ(fx.session->m_last_candidate_source, c.source) << c.name;
    EXPECT_EQ(fx.session->m_last_candidate_score, 3) << c.name;
    EXPECT_NE(fx.session->m_last_candidate_apply_tick, 0u) << c.name;
    EXPECT_FALSE(fx.session->m_candidate_dirty) << c.name;
  }
}

TEST(CandidateWindowDriving, ACaretNoScreenShowsLeavesTheWindowAtTheLastOneThatWasOnAScreen) {
  TkxWindowFixture fx;
  // Two monitors side by side.
  set_virtual_screen_source([](TkxRect& screen) {
    // The right and bottom edges are exclusive: the last pixel on screen is (3839,1079).
    screen = {0, 0, 3840, 1080};
    return true;
  });
  fx.type(u"n");
  const auto place = [&fx](TkxPoint caret) {
    // Marks the state dirty so that each placement also refills the window, as a newly stored
    // state would.
    fx.session->m_candidate_dirty = true;
    fx.session->apply_candidate_state(caret, true, 20, false, false, casTsf, 1, fx.session->m_candidate_generation);
    return fx.window->m_shows.back();
  };
  // The first report is already beyond the screens: nothing better is known.
  EXPECT_EQ(place({-5000, 300}), (Show{200, 200, false, 0}));
  // The gap of 6 gives y 406, and the flipped clearance is that gap plus the line of 20. This
  // caret becomes the one to fall back to.
  EXPECT_EQ(place({300, 400}), (Show{300, 406, false, 0, 26}));
  EXPECT_EQ(place({9000, 400}), (Show{300, 406, false, 0, 26}));
  EXPECT_EQ(place({300, -900}), (Show{300, 406, false, 0, 26}));
  // Within 200 pixels of the screens a caret is believed.
  EXPECT_EQ(place({3839 + 200, 1079 + 200}), (Show{4039, 1285, false, 0, 26}));
  // A believed caret replaces the remembered one even when it lies slightly outside the screens.
  EXPECT_EQ(place({-200, -200}), (Show{-200, -194, false, 0, 26}));
  // x 4040 is one pixel past the tolerated 4039, so the window stays at the caret accepted just
  // before, (-200,-200).
  EXPECT_EQ(place({3840 + 200, 500}), (Show{-200, -194, false, 0, 26}));
  // With the screens unknown every caret is.
  set_virtual_screen_source({});
  EXPECT_EQ(place({9000, 400}), (Show{9000, 406, false, 0, 26}));
}

TEST(CandidateWindowDriving, APlacementForAnOlderStateStillShowsButLeavesTheNewerOneDirty) {
  TkxWindowFixture fx;
  fx.type(u"n");
  const std::uint64_t old_generation = fx.session->m_candidate_generation;
  fx.type(u"i");
  // The generation passed is the older one, but the fill copies whatever is stored now; that is
  // why the preedit text below is "ni".
  fx.session->apply_candidate_state({50, 60}, true, 20, false, false, casTsf, 1, old_generation);
  ASSERT_NE(fx.window, nullptr);
  EXPECT_EQ(fx.window->m_fills.size(), 1u);
  EXPECT_EQ(fx.window->m_shows.size(), 1u);
  EXPECT_EQ(fx.window->m_fills[0].preedit_text, u"ni");
  // Clearing the flag here would lose the newer state's own apply, so only a matching generation
  // may do it.
  EXPECT_TRUE(fx.session->m_candidate_dirty);
}

TEST(CandidateWindowDriving, NothingToShowHidesTheWindow) {
  TkxWindowFixture fx;
  fx.type(u"n");
  // Creates and fills the window without showing it, so the empty list of shows below also covers
  // this call.
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_NE(fx.window, nullptr);
  fx.session->clear_candidates();
  const std::size_t fills = fx.window->m_fills.size();
  fx.session->apply_candidate_state({50, 60}, true, 20, false, false, casTsf, 1, fx.session->m_candidate_generation);
  EXPECT_EQ(fx.window->m_hide_count, 1);
  EXPECT_TRUE(fx.window->m_shows.empty());
  EXPECT_EQ(fx.window->m_fills.size(), fills);
  // The generation matches, so hiding counts as having applied the empty state.
  EXPECT_FALSE(fx.session->m_candidate_dirty);

  // Without a window nothing is created just to be hidden.
  TkxWindowFixture empty;
  empty.session->apply_candidate_content_only(empty.session->m_candidate_generation);
  EXPECT_EQ(empty.window, nullptr);
}

TEST(CandidateWindowDriving, TheWindowIsRefilledOnlyForANewStateOrADebugModeChange) {
  TkxWindowFixture fx;
  fx.type(u"n");
  // The first round fills the window and clears the dirty flag; the other two find nothing new and
  // only place it.
  for (int i = 0; i < 3; ++i)
    fx.session->apply_candidate_state({50, 60}, true, 20, false, false, casTsf, 1, fx.session->m_candidate_generation);
  ASSERT_NE(fx.window, nullptr);
  EXPECT_EQ(fx.window->m_fills.size(), 1u);
  EXPECT_EQ(fx.window->m_shows.size(), 3u);  // an unchanged state only moves

  TkxEngineConfig debug = fx.session->m_engine->config();
  debug.debug_mode = true;
  fx.session->m_engine->update_config(debug);  // straight to the engine: the state itself is clean
  // Only the difference from the last debug flag the window was filled with can cause this second
  // fill.
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_EQ(fx.window->m_fills.size(), 2u);
  EXPECT_TRUE(fx.window->m_fills[1].debug_mode);
  EXPECT_TRUE(fx.session->m_last_candidate_debug_mode);
}

TEST(CandidateWindowDriving, AFillCarriesTheStoredStateAndTheSelectionGeneration) {
  TkxEngineConfig config;
  config.candidate_font_name = u"Sarasa";
  config.candidate_vertical = true;
  config.one_key_completion_key = ock_backtick;
  TkxWindowFixture fx(config);
  fx.type(u"ni");
  // Written straight into the engine's state, so it reaches the session only when the page is
  // stored again.
  engine_state(*fx.session->m_engine).raw_input.m_raw_input_candidate = u"ni";
  fx.type(u"");  // store again with the raw-input row
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_NE(fx.window, nullptr);
  // The page was stored twice, but storing doesn't touch the window; the single apply makes the
  // single fill.
  ASSERT_EQ(fx.window->m_fills.size(), 1u);
  const TkxCandidateWindowContent& fill = fx.window->m_fills[0];
  EXPECT_EQ(fill.candidates.size(), 3u);
  EXPECT_EQ(fill.candidates[0].text, u"你");
  EXPECT_EQ(fill.preedit_text, u"ni");
  EXPECT_EQ(fill.page_count, 1);
  // A click returns this number, and handle_candidate_click rejects it once the rows have changed.
  EXPECT_EQ(fill.generation, fx.session->m_candidate_selection_generation);
  EXPECT_EQ(fill.selection_keys, u"123456789");
  EXPECT_EQ(fill.raw_input_text, u"ni");
  EXPECT_EQ(fill.one_key_completion_key, ock_backtick);
  EXPECT_FALSE(fill.code_hint);             // no Wubi codes outside the mixed mode
  EXPECT_TRUE(fx.window->m_shows.empty());  // content only: not moved, not shown
  // The appearance is applied when the window is ensured, ahead of the fill, and not as part of
  // the content.
  ASSERT_FALSE(fx.window->m_appearances.empty());
  EXPECT_EQ(fx.window->m_appearances.back().font_name, u"Sarasa");
  EXPECT_TRUE(fx.window->m_appearances.back().vertical);
}

TEST(CandidateWindowDriving, TheMixedWubiModeGivesTheWindowCodeHints) {
  TkxEngineConfig config;
  config.wubi_mixed = true;
  TkxWindowFixture fx(config);
  fx.type(u"n");
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_NE(fx.window, nullptr);
  ASSERT_EQ(fx.window->m_fills.size(), 1u);
  ASSERT_TRUE(fx.window->m_fills[0].code_hint);
  // Calling the hint goes back through the session to its engine, so the two answers must agree.
  EXPECT_EQ(fx.window->m_fills[0].code_hint(u"你"), fx.session->m_engine->wubi_code_hint(u"你"));
}

TEST(CandidateWindowDriving, DebugModeShowsTheRankingContext) {
  TkxEngineConfig config;
  config.debug_mode = true;
  TkxWindowFixture fx(config);
  fx.type(u"n");
  fx.session->m_debug_context = u"今天";
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_NE(fx.window, nullptr);
  EXPECT_EQ(fx.window->m_debug_context, u"今天");

  // The counterpart with debug mode off: the session holds the same text, but the window is never
  // given it.
  TkxWindowFixture quiet;
  quiet.type(u"n");
  quiet.session->m_debug_context = u"今天";
  quiet.session->apply_candidate_content_only(quiet.session->m_candidate_generation);
  ASSERT_NE(quiet.window, nullptr);
  EXPECT_EQ(quiet.window->m_debug_context, u"");
}

TEST(CandidateWindowDriving, WarmingLaysTheWindowOutAtTheLastCaret) {
  TkxWindowFixture fx;
  // No caret has been reported yet, so this creates the window and prepares no anchor.
  fx.session->warm_candidate_window();
  ASSERT_NE(fx.window, nullptr);
  EXPECT_TRUE(fx.window->m_prepared_anchors.empty());
  fx.session->set_caret({640, 480}, true, 20, false, false);
  fx.session->warm_candidate_window();
  EXPECT_EQ(fx.window->m_prepared_anchors, (std::vector<TkxPoint>{{640, 480}}));
  // Preparing an anchor is not showing: the window stays hidden until a placement is applied.
  EXPECT_FALSE(fx.window->m_visible);
}

TEST(CandidateWindowDriving, AClickWithoutAHostIsRejected) {
  TkxWindowFixture fx;
  fx.type(u"n");
  // The generation is the current one, so the rejection comes from the absent owner and not from
  // an outdated page.
  EXPECT_EQ(fx.session->handle_candidate_click(0, 1, fx.session->m_candidate_selection_generation), ccr_rejected);
  // A rejected click must leave the engine's selection where it was.
  EXPECT_EQ(fx.session->m_engine->get_selected_index(), 0);
}

}  // namespace
}  // namespace kx
