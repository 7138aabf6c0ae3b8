// Session commands through the host: caret reports with the input-start
// anchor, mode hints, surrounding text, removal of learned candidates and
// resets.
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "host/kx_candidate_placement.h"
#include "host/testing/kx_host_service_fixture.h"
#include "host/testing/kx_host_test_helpers.h"

namespace kx {
namespace {

using testing::TkxHostServiceFixture;
using testing::TkxRecordingProvider;

using testing::scored_row;

// Runs the host's session commands on engines with scripted lookups and on windows that record
// their calls, then checks the session, the windows and the log. Letters create the session and
// its engine. Posted window work waits in the loop until process_pending, so a check before that
// call sees what was staged and a check after it sees what was shown. The rows here are not
// learned ones, so tests that remove rows set their own fill_provider before typing the first
// letter.
class TkxCommandFixture : public TkxHostServiceFixture {
 public:
  TkxCommandFixture() {
    fill_provider = [this](TkxRecordingProvider& provider) {
      const TkxCandidateList ni = {scored_row(u"你", 900), scored_row(u"泥", 800), scored_row(u"尼", 700)};
      provider.m_lookup[u"n"] = ni;
      provider.m_lookup[u"ni"] = ni;
      // Kept so that a test can change what lookups answer after the engine has been made.
      providers.push_back(&provider);
    };
  }

  // Types and stores the page through PROCESS_KEY, then runs the main thread.
  void letters(std::u16string_view text, const std::u16string& id = u"client") {
    // A failed ASSERT returns from this helper and not from the test that called it, so the
    // calling test goes on.
    for (char16_t c : text) ASSERT_TRUE(process_letter(id, c));
    loop.process_pending();
  }
  TkxHostSession& client() { return *session(u"client"); }
  // The window made last, or null while none has been made; tests assert on it before they use it.
  TkxRecordingCandidateWindow* window() { return windows.empty() ? nullptr : windows.back(); }

  std::vector<TkxRecordingProvider*> providers;  // owned by their engines
};

// The id has had no key, so each call ends at the session lookup. Running the loop before the last
// two checks shows that no posted work makes a session or a window either.
TEST(HostSessionCommands, CaretReportsForUnknownSessionsChangeNothing) {
  TkxCommandFixture fx;
  fx.host->update_caret(u"nobody", {10, 10}, true, 20, false, false, casTsf, 1, 0, false);
  fx.host->update_surrounding(u"nobody", u"left", u"doc", u"");
  fx.host->reset_session(u"nobody", false, 0);
  EXPECT_EQ(fx.host->remove_user_candidate(u"nobody", 0), false);
  fx.loop.process_pending();
  EXPECT_TRUE(fx.host->m_sessions.empty());
  EXPECT_TRUE(fx.windows.empty());
}

// Follows the anchor through its life: set by a report with a valid input start, kept by one
// without, and dropped once there are no candidates. A caret at 300 that is 12 past the input
// start gives x 288.
TEST(HostSessionCommands, WithCandidatesShownTheWindowStaysAtTheInputStart) {
  TkxCommandFixture fx;
  ASSERT_TRUE(fx.host->m_config.candidate_at_input_start);
  fx.letters(u"n");
  fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 1, 12, true);
  // Stored by update_caret itself, before the loop runs; the window gets the same place only after
  // process_pending.
  EXPECT_EQ(fx.client().m_last_caret, (TkxPoint{288, 400}));
  fx.loop.process_pending();
  ASSERT_NE(fx.window(), nullptr);
  ASSERT_EQ(fx.window()->m_shows.size(), 1u);
  EXPECT_EQ(fx.window()->m_shows[0].x, 288);

  // The caret moves right as the composition grows; the anchor stays.
  fx.letters(u"i");
  // This report has no valid input start. Taken as it is, it would move the window 32 to the
  // right, from 288 to 320.
  fx.host->update_caret(u"client", {320, 400}, true, 20, false, false, casTsf, 1, 0, false);
  EXPECT_EQ(fx.client().m_last_caret, (TkxPoint{288, 400}));

  // Without candidates the anchor is forgotten and the caret taken as it is.
  fx.host->reset_session(u"client", true, 0);
  fx.host->update_caret(u"client", {500, 400}, true, 20, false, false, casTsf, 1, 0, false);
  EXPECT_EQ(fx.client().m_last_caret, (TkxPoint{500, 400}));
  EXPECT_FALSE(fx.client().m_input_start_anchor.valid);
  EXPECT_FALSE(fx.client().m_candidate_apply_queued);  // nothing to show, nothing staged
}

// Tries the four combinations of the setting and a reported caret. Only with both is the offset
// taken off, giving 300 - 12 = 288; the other three store 300 and hold no valid anchor. Each pass
// has its own fixture, so no anchor carries over.
TEST(HostSessionCommands, AnInputStartIsOnlyUsedForAReportedCaretWhenConfigured) {
  for (bool configured : {true, false}) {
    for (bool has_caret : {true, false}) {
      TkxCommandFixture fx;
      fx.host->m_config.candidate_at_input_start = configured;
      fx.letters(u"n");
      fx.host->update_caret(u"client", {300, 400}, has_caret, 20, false, false, casTsf, 1, 12, true);
      const bool anchored = configured && has_caret;
      EXPECT_EQ(fx.client().m_last_caret.x, anchored ? 288 : 300) << configured << has_caret;
      EXPECT_EQ(fx.client().m_input_start_anchor.valid, anchored) << configured << has_caret;
    }
  }
}

// The first report shows the window once, and the same report again must neither stage nor show
// anything. A caret 30 lower is a change, so it gives a second show, at y 436: the caret's 430
// plus an offset of 6.
TEST(HostSessionCommands, AnUnchangedCaretOnACleanStateStagesNothing) {
  TkxCommandFixture fx;
  fx.letters(u"n");
  fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 1, 0, false);
  fx.loop.process_pending();
  // A precondition of the next step: with a page still waiting to be drawn, the same caret could
  // rightly cause a refresh.
  ASSERT_FALSE(fx.client().m_candidate_dirty);
  ASSERT_EQ(fx.window()->m_shows.size(), 1u);

  fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 1, 0, false);
  EXPECT_FALSE(fx.client().m_candidate_apply_queued);
  fx.loop.process_pending();
  EXPECT_EQ(fx.window()->m_shows.size(), 1u);

  fx.host->update_caret(u"client", {300, 430}, true, 20, false, false, casTsf, 1, 0, false);
  fx.loop.process_pending();
  ASSERT_EQ(fx.window()->m_shows.size(), 2u);
  EXPECT_EQ(fx.window()->m_shows[1].y, 436);
}

TEST(HostSessionCommands, DebugPlacementLinesNeedANativeWindowAndDebugMode) {
  TkxCommandFixture fx;
  // Set before the first letter, because the engine is made with the host's config; the assertion
  // after typing checks that the flag arrived there.
  fx.host->m_config.debug_mode = true;
  fx.letters(u"n");
  ASSERT_TRUE(fx.client().m_engine->config().debug_mode);
  fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 1, 0, false);
  fx.loop.process_pending();
  ASSERT_NE(fx.window(), nullptr);
  std::size_t mark = fx.log_text().size();
  EXPECT_EQ(fx.log_since(mark).find("candidate anchor="), std::string::npos);

  // From here on the window reports a native handle and this screen rectangle, which the placement
  // line must repeat unchanged.
  fx.window()->m_native_handle = true;
  fx.window()->m_screen_rect = {300, 406, 500, 460};
  // Taken again so that the lines checked below come from the second report alone.
  mark = fx.log_text().size();
  // Differs from the first report in height, line height, target kind, source and score. The new
  // position makes the window refresh, and the other values must show up in the log lines.
  fx.host->update_caret(u"client", {300, 410}, true, 22, false, true, casGui, 9, 0, false);
  fx.loop.process_pending();
  const std::string log = fx.log_since(mark);
  EXPECT_NE(log.find("candidate anchor=(300,410) rect=(300,406,500,460)"), std::string::npos) << log;
  EXPECT_NE(log.find("[DEBUG] candidate source=gui score=9"), std::string::npos) << log;
  EXPECT_NE(log.find("[DEBUG] candidate metrics line_height=22 y_offset=6 comless=1"), std::string::npos) << log;
}

// Covers which reasons show a badge, for how long, and that one window serves them all. Focus in
// Chinese mode shows none, a toggle there holds for 800 ms, and focus in English mode holds for
// 1300 ms.
TEST(HostSessionCommands, TheModeBadgeShowsOnTogglesActivationsAndInEnglish) {
  TkxCommandFixture fx;
  std::vector<TkxRecordingModeHintWindow*> hints;
  fx.host->m_mode_hint_window_factory = [&]() -> std::unique_ptr<IkxModeHintWindow> {
    auto w = std::make_unique<TkxRecordingModeHintWindow>();
    // The host owns the window; the raw pointer lets the test read its records, and the size of
    // the list counts how often the factory ran.
    hints.push_back(w.get());
    return w;
  };
  std::size_t mark = fx.log_text().size();
  fx.host->show_mode_hint({10, 20}, 18, mhr_focus);
  fx.loop.process_pending();
  EXPECT_TRUE(hints.empty());  // Chinese mode on focus: no badge
  EXPECT_NE(fx.log_since(mark).find("mode_hint reason=focus mode=0 enabled=1 point=(10,20) line=18"),
            std::string::npos);

  fx.host->show_mode_hint({10, 20}, 18, mhr_toggle);
  // Changed before the loop has run the toggle's work. The first badge must still record Chinese,
  // since the mode is copied when the badge is asked for.
  fx.host->m_config.input_mode = im_english;
  fx.host->show_mode_hint({30, 40}, 18, mhr_focus);
  fx.loop.process_pending();
  ASSERT_EQ(hints.size(), 1u);  // created once, then reused
  ASSERT_EQ(hints[0]->m_hints.size(), 2u);
  EXPECT_EQ(hints[0]->m_hints[0].hold_ms, 800);
  EXPECT_EQ(hints[0]->m_hints[0].mode, im_chinese);
  EXPECT_EQ(hints[0]->m_hints[1].hold_ms, 1300);
  EXPECT_EQ(hints[0]->m_hints[1].mode, im_english);
  EXPECT_EQ(hints[0]->m_hints[1].anchor, (TkxPoint{30, 40}));

  fx.host->hide_mode_hint();
  fx.loop.process_pending();
  EXPECT_EQ(hints[0]->m_dismiss_count, 1);

  fx.host->m_config.input_mode_hint = false;
  // A toggle showed a badge before; with the setting off it must not, so the count stays at 2.
  fx.host->show_mode_hint({10, 20}, 18, mhr_toggle);
  fx.loop.process_pending();
  EXPECT_EQ(hints[0]->m_hints.size(), 2u);
}

// The first half needs no session: the activity tick moves although the id is unknown. The second
// half checks that text sent for a live session ends up in its engine's external left context.
TEST(HostSessionCommands, SurroundingTextReachesTheEngineAndAlwaysCountsAsActivity) {
  TkxCommandFixture fx;
  // Moves the clock away from its start, so a tick left over from the fixture's setup cannot pass
  // for the new one.
  fx.clock.advance(5000);
  fx.host->update_surrounding(u"nobody", u"左边", u"doc-1", u"");
  EXPECT_EQ(fx.host->m_last_user_activity_tick, fx.clock.now_ms());

  fx.letters(u"n");
  fx.host->update_surrounding(u"client", u"今天天气", u"doc-1", u"今天天气很好");
  std::lock_guard lock(fx.host->m_lock);
  EXPECT_NE(engine_state(*fx.client().m_engine).left_context.m_external_left_context, u"");
}

// Each row tries one rule. Letters after other text make 你好ma partial, while ma alone is a whole
// word. A comment makes 你 partial, but a blank comment or outer blanks do not count. The last two
// are whole and still not removable: one is not from the user's words, the other has no text.
TEST(HostSessionCommands, OnlyWholeLearnedWordsAreRemovable) {
  const struct {
    TkxCandidate candidate;
    bool partial, removable;
  } cases[] = {
      {scored_row(u"你好", 1, cs_user), false, true},
      {scored_row(u"你好ma", 1, cs_user), true, false},
      {scored_row(u"ma", 1, cs_user), false, true},
      {scored_row(u"你", 1, cs_user, u"hao"), true, false},
      {scored_row(u"  你好  ", 1, cs_user, u"  "), false, true},
      {scored_row(u"你好", 1, cs_rule), false, false},
      {scored_row(u"   ", 1, cs_user), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TkxEngineHost::candidate_is_partial(c.candidate), c.partial) << u8(c.candidate.text);
    EXPECT_EQ(TkxEngineHost::candidate_is_removable(c.candidate), c.removable) << u8(c.candidate.text);
  }
}

// Removes Ab from a page of Ab, Cd and Ba. With the highlight on Ab nothing is preserved, so 新
// leads with 3000. With the highlight on Ba that row is preserved and leads in spite of its 700. A
// highlight of 9 counts as row 0, the removed one, so 新 leads again.
TEST(HostSessionCommands, RemovingARowKeepsTheHighlightedOneUnlessItIsTheSameWord) {
  const struct {
    const char* name;
    std::int32_t selected, removed;
    const char16_t* expected_top;
  } cases[] = {
      {"the highlighted row itself", 0, 0, u"新"},
      {"another row", 2, 0, u"Ba"},
      {"highlight outside the page", 9, 0, u"新"},
  };
  // Two spellings of one word that differ only in letter case take one row:
  // the lookup's final pipeline merges them, so a highlighted row is never a
  // case variant of another row on the page.
  {
    TkxCommandFixture fx;
    fx.fill_provider = [&fx](TkxRecordingProvider& provider) {
      provider.m_lookup[u"a"] = {scored_row(u"Ab", 900, cs_user), scored_row(u"aB", 800, cs_user),
                                 scored_row(u"Ba", 700, cs_user)};
      fx.providers.push_back(&provider);
    };
    fx.letters(u"a");
    EXPECT_EQ(fx.client().m_candidates.size(), 2u);
  }
  for (const auto& c : cases) {
    TkxCommandFixture fx;
    fx.fill_provider = [&fx](TkxRecordingProvider& provider) {
      provider.m_lookup[u"a"] = {scored_row(u"Ab", 900, cs_user), scored_row(u"Cd", 800, cs_user),
                                 scored_row(u"Ba", 700, cs_user)};
      fx.providers.push_back(&provider);
    };
    fx.letters(u"a");
    TkxHostSession& s = fx.client();
    ASSERT_EQ(s.m_candidates.size(), 3u) << c.name;
    // Written straight into the session, without a key, which is how the case of 9 gets an index
    // outside the three rows.
    s.m_selected_index = c.selected;
    // What the database answers once the word is gone.
    // 新 outranks the user rows by far.
    fx.providers.back()->m_lookup[u"a"] = {scored_row(u"新", 3000), scored_row(u"Cd", 800, cs_user),
                                           scored_row(u"Ba", 700, cs_user)};
    EXPECT_TRUE(fx.host->remove_user_candidate(u"client", c.removed)) << c.name;
    ASSERT_FALSE(s.m_candidates.empty()) << c.name;
    EXPECT_EQ(s.m_candidates[0].text, c.expected_top) << c.name;
  }
}

// A removal that leaves a row refills the window, and one that leaves nothing hides it. No
// process_pending follows either removal, because the command waits for its window work itself.
TEST(HostSessionCommands, ARemovalRefreshesTheWindowOrHidesItWhenNothingIsLeft) {
  TkxCommandFixture fx;
  fx.fill_provider = [&fx](TkxRecordingProvider& provider) {
    provider.m_lookup[u"a"] = {scored_row(u"啊", 900, cs_user), scored_row(u"阿", 800, cs_user)};
    fx.providers.push_back(&provider);
  };
  fx.letters(u"a");
  fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 1, 0, false);
  fx.loop.process_pending();
  ASSERT_NE(fx.window(), nullptr);
  const std::size_t shows = fx.window()->m_shows.size();

  // Set before the removal, since the page stored afterwards comes from what the lookup answers
  // then.
  fx.providers.back()->m_lookup[u"a"] = {scored_row(u"阿", 800, cs_user)};
  ASSERT_TRUE(fx.host->remove_user_candidate(u"client", 0));
  EXPECT_EQ(fx.client().m_candidates.size(), 1u);
  EXPECT_EQ(fx.window()->m_shows.size(), shows + 1);  // run on the main thread at once
  EXPECT_EQ(fx.window()->m_fills.back().candidates.size(), 1u);

  // The engine has nothing left to show (its composition is gone) while the
  // window still shows the last page.
  {
    std::lock_guard lock(fx.host->m_lock);
    // Empties the engine but not the session, whose stored page keeps its one row.
    fx.client().m_engine->reset(true);
  }
  // Row 0 of the stored page still passes the checks. The engine then has neither rows nor a
  // completion, so the session's page is cleared and the window hidden, and the command still
  // returns true.
  ASSERT_TRUE(fx.host->remove_user_candidate(u"client", 0));
  EXPECT_FALSE(fx.client().has_candidates());
  EXPECT_EQ(fx.window()->m_hide_count, 1);
}

// Index 3 is one past the three rows, -1 lies below them, and row 0 exists but is not learned. The
// empty id returns before anything is logged. None of the four may change the page.
TEST(HostSessionCommands, RemovalsOfRowsThatAreNotThereOrNotLearnedAreSkipped) {
  TkxCommandFixture fx;
  fx.letters(u"n");  // rule words only
  const std::size_t mark = fx.log_text().size();
  EXPECT_FALSE(fx.host->remove_user_candidate(u"client", 3));
  EXPECT_FALSE(fx.host->remove_user_candidate(u"client", -1));
  EXPECT_FALSE(fx.host->remove_user_candidate(u"client", 0));
  EXPECT_FALSE(fx.host->remove_user_candidate(u"", 0));
  const std::string log = fx.log_since(mark);
  EXPECT_NE(log.find("[DEBUG] remove user candidate skipped: index out of range count=3"), std::string::npos);
  EXPECT_NE(log.find("[DEBUG] remove user candidate skipped: candidate is not removable"), std::string::npos);
  EXPECT_EQ(fx.client().m_candidates.size(), 3u);
}

// The caret, the page, the composition and the window are cleared in both kinds of reset; they
// differ in the left context, which is kept only when the document is.
TEST(HostSessionCommands, BothResetsClearTheCaretTheCandidatesAndHideTheWindow) {
  for (bool keep_document : {false, true}) {
    TkxCommandFixture fx;
    fx.letters(u"n");
    fx.host->update_caret(u"client", {300, 400}, true, 20, false, false, casTsf, 1, 0, false);
    fx.host->update_surrounding(u"client", u"前文", u"doc", u"");
    fx.loop.process_pending();
    ASSERT_NE(fx.window(), nullptr);
    {
      std::lock_guard lock(fx.host->m_lock);
      // Written directly, because update_surrounding is checked above through another field, the
      // external left context, while the last check here reads this one.
      engine_state(*fx.client().m_engine).left_context.m_left_context = u"前文";
    }

    fx.host->reset_session(u"client", keep_document, 0);
    TkxHostSession& s = fx.client();
    EXPECT_EQ(s.m_last_caret, TkxPoint{}) << keep_document;
    EXPECT_FALSE(s.m_has_caret) << keep_document;
    EXPECT_FALSE(s.has_candidates()) << keep_document;
    EXPECT_EQ(fx.composition(u"client"), u"") << keep_document;
    EXPECT_EQ(fx.window()->m_hide_count, 1) << keep_document;  // before the request returned
    std::lock_guard lock(fx.host->m_lock);
    EXPECT_EQ(engine_state(*s.m_engine).left_context.m_left_context.empty(), !keep_document) << keep_document;
  }
}

// The key of epoch 6 sets the floor. A reset of epoch 4 is below it, so the composition keeps its
// n and the log names both numbers; a reset of epoch 7 passes and empties the composition.
TEST(HostSessionCommands, ALateResetIsDroppedWithAWarning) {
  TkxCommandFixture fx;
  TkxKeyRequest request;
  request.session_id = u"client";
  // The letter's place in the alphabet added to VK_A: n is 13 after a.
  request.key_code = VK_A + ('n' - 'a');
  request.input_epoch = 6;
  TkxKeyReply reply;
  ASSERT_TRUE(fx.host->process_key(request, reply));
  const std::size_t mark = fx.log_text().size();
  fx.host->reset_session(u"client", false, 4);
  EXPECT_EQ(fx.composition(u"client"), u"n");
  EXPECT_NE(fx.log_since(mark).find("[WARN] dropped late RESET session=client epoch=4 floor=6"), std::string::npos);
  fx.host->reset_session(u"client", false, 7);
  EXPECT_EQ(fx.composition(u"client"), u"");
}

}  // namespace
}  // namespace kx
