/*
 * Checks a single host session without a host: what it stores from its engine and when it treats
 * that stored state as changed. Letters go into an engine over a scripted dictionary, the engine's
 * page is stored in the session, and the tests then read the session's fields directly. Two
 * counters matter throughout: m_candidate_generation also moves when only the completion line
 * differs, while m_candidate_selection_generation guards clicks and stays put in that case. The
 * dirty flag says the window still has to catch up, so tests lower it by hand before the step they
 * examine.
 */
#include "host/kx_host_session.h"

#include <gtest/gtest.h>

#include "common/testing/kx_candidate_rows.h"
#include "engine/core/kx_completion_records.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/core/testing/kx_typed_letters.h"
#include "host/testing/kx_lone_session.h"
#include "host/kx_candidate_placement.h"
#include "host/kx_recording_candidate_window.h"
#include "platform/kx_clock.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::word;

// Uses consecutive code points with falling scores, so rank order equals build order and a row's
// text can be computed from its index. numbered(3) gives u'甲', u'甲' + 1 and u'甲' + 2 with scores
// 1000, 999 and 998.
TkxCandidateList numbered(int count, char16_t first = u'甲') {
  TkxCandidateList list;
  for (int i = 0; i < count; ++i) list.push_back(word(std::u16string(1, char16_t(first + i)), 1000 - i));
  return list;
}

TkxOneKeyCompletion completion(const std::u16string& text) { return testing::completion_item(text, u"", 0); }

// A session without a host over an engine whose dictionary answers "jia"
// with `count` numbered words (nine to a page).
class TkxSessionFixture {
 public:
  // The raw pointer is taken before the dictionary is moved away, so a test can add lookups later
  // without owning it. The session gets id "s1" and instance 7, which the background-result and
  // adoption tests rely on.
  explicit TkxSessionFixture(int count, const TkxEngineConfig& config = TkxEngineConfig{}) {
    auto dictionary = std::make_unique<testing::TkxRecordingDictionary>();
    dict = dictionary.get();
    dict->m_lookup[u"jia"] = numbered(count);
    session = testing::make_lone_session(u"s1", 7, config, std::move(dictionary), window_);
  }

  TkxEngine& engine() { return *session->m_engine; }
  TkxEngineState& state() { return engine_state(engine()); }

  // Letters add to the composition already there: "jia" followed by "n" gives "jian". The
  // session's stored page does not follow until store() runs.
  void type(std::u16string_view letters) { testing::type_letters(engine(), letters); }

  // Pages other than the visible one come from the engine's paging pool,
  // which its page assembly fills; here the pool is the whole ranked list.
  void prime_paging_pool() {
    // Copies the engine's current list, so it has to come after the typing and be repeated when
    // the composition changes.
    TkxEngineState& e = state();
    e.visible.m_long_visible_candidate_pool_cache = e.candidates.m_candidates;
    e.visible.m_long_visible_candidate_pool_source_indices_cache.clear();
    // With the whole list as the pool, pool entry i is ranked candidate i, so the index map is the
    // identity.
    for (std::size_t i = 0; i < e.candidates.m_candidates.size(); ++i)
      e.visible.m_long_visible_candidate_pool_source_indices_cache.push_back(static_cast<std::int32_t>(i));
    // The key is made for pages of nine. Key and signature are both computed from the present
    // state, which ties the pool to the list it was just copied from.
    e.visible.m_long_visible_candidate_pool_cache_key = visible_pool_cache_key(e, 9);
    e.visible.m_long_visible_candidate_pool_source_signature = candidate_list_signature(e);
    e.visible.m_long_visible_candidate_pool_cache_valid = true;
  }

  // Reads the page back and stores it, as a key request does.
  void store(const TkxOneKeyCompletion& completion_line = {}) { testing::store_engine_page(*session, completion_line); }

  // Gives the page indices in strip order. An empty result means the session holds no strip, only
  // its visible page.
  std::vector<std::int32_t> strip_pages() const {
    std::vector<std::int32_t> pages;
    for (const TkxCandidatePage& row : session->m_candidate_pages) pages.push_back(row.page_index);
    return pages;
  }

  testing::TkxRecordingDictionary* dict = nullptr;
  // Null until the session makes its window. Storing a page does not make one; the font test gets
  // it through apply_candidate_content_only.
  TkxRecordingCandidateWindow* window_ = nullptr;
  std::unique_ptr<TkxHostSession> session;
};

// The strip tests start from this configuration; the click tests that must not find a second
// stored page use the default one.
TkxEngineConfig expanding() {
  TkxEngineConfig config;
  config.candidate_expand_on_paging = true;
  return config;
}

// Both counters start at 0, so the first stored page becomes generation 1, the number many tests
// below expect. Building the session makes no window yet.
TEST(HostSession, StartsDirtyWithDefaultLabelsAndTheConfiguredDebugMode) {
  TkxEngineConfig config;
  config.debug_mode = true;
  TkxSessionFixture fx(3, config);
  const TkxHostSession& s = *fx.session;
  EXPECT_TRUE(s.m_candidate_dirty);
  EXPECT_EQ(s.m_candidate_generation, 0u);
  EXPECT_EQ(s.m_candidate_selection_generation, 0u);
  EXPECT_EQ(s.m_candidate_selection_keys, u"123456789");
  // INT32_MIN is the lowest value of the type, so no score can compare below it.
  EXPECT_EQ(s.m_pending_candidate_score, INT32_MIN);
  EXPECT_EQ(s.m_last_candidate_source, casCursor);
  EXPECT_TRUE(s.m_last_candidate_debug_mode);
  EXPECT_FALSE(s.has_candidates());
  EXPECT_EQ(s.m_candidate_window, nullptr);
}

// The second store compares equal in rows, labels, composition and completion, so neither counter
// moves and no redraw is asked for.
TEST(HostSession, StoringTheSameStateAgainChangesNothing) {
  TkxSessionFixture fx(5);
  fx.type(u"jia");
  fx.store(completion(u"甲乙丙"));
  EXPECT_EQ(fx.session->m_candidate_generation, 1u);
  EXPECT_EQ(fx.session->m_candidate_selection_generation, 1u);
  EXPECT_TRUE(fx.session->has_candidates());
  EXPECT_EQ(fx.session->m_preedit_text, u"jia");

  // Without this line the last expectation would fail on the flag left over from the first store.
  fx.session->m_candidate_dirty = false;  // the window shows it
  fx.store(completion(u"甲乙丙"));
  EXPECT_EQ(fx.session->m_candidate_generation, 1u);
  EXPECT_EQ(fx.session->m_candidate_selection_generation, 1u);
  EXPECT_FALSE(fx.session->m_candidate_dirty);
}

// Only the content counter goes from 1 to 2. A click issued against selection generation 1
// therefore still matches after the completion line has changed beside the rows.
TEST(HostSession, ACompletionChangeAloneLeavesTheClickableRowsAlone) {
  TkxSessionFixture fx(5);
  fx.type(u"jia");
  fx.store(completion(u"甲乙丙"));
  fx.session->m_candidate_dirty = false;
  fx.store(completion(u"甲乙丁"));
  EXPECT_EQ(fx.session->m_candidate_generation, 2u);
  EXPECT_EQ(fx.session->m_candidate_selection_generation, 1u);
  EXPECT_TRUE(fx.session->m_candidate_dirty);
  EXPECT_EQ(fx.session->m_one_key_completion.text, u"甲乙丁");
}

// Each case alters one thing between two stores and expects both counters to go from 1 to 2. The
// case name is streamed into the failure message because all cases share the same expectations.
TEST(HostSession, AnyChangeOfThePageBumpsBothGenerations) {
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to this plain function pointer and the table
    // needs no closure types.
    void (*change)(TkxSessionFixture&, TkxCandidateList&, std::int32_t&, std::u16string&);
  } cases[] = {
      {"rows", [](TkxSessionFixture&, TkxCandidateList& rows, std::int32_t&, std::u16string&) { rows[1].score++; }},
      {"selection",
       [](TkxSessionFixture&, TkxCandidateList&, std::int32_t& selected, std::u16string&) { selected = 2; }},
      {"composition",
       [](TkxSessionFixture&, TkxCandidateList&, std::int32_t&, std::u16string& preedit) { preedit = u"jiā"; }},
      {"raw input", [](TkxSessionFixture& fx, TkxCandidateList&, std::int32_t&,
                       std::u16string&) { fx.state().raw_input.m_raw_input_candidate = u"jia"; }},
      {"labels",
       [](TkxSessionFixture& fx, TkxCandidateList&, std::int32_t&, std::u16string&) {
         // The session's copy is altered rather than the engine's setting, so the next store meets
         // labels that differ from those it holds.
         fx.session->m_candidate_selection_keys = u"asdfghjkl";  // the engine still says 1..9
       }},
  };
  for (const auto& c : cases) {
    TkxSessionFixture fx(5);
    fx.type(u"jia");
    fx.store();
    fx.session->m_candidate_dirty = false;
    // These are local copies, so a case can change them without touching the engine. Raw input and
    // labels are not arguments of store_candidates, which is why those two cases work through the
    // fixture instead.
    TkxCandidateList rows = fx.engine().get_candidates();
    std::int32_t selected = fx.engine().get_selected_index();
    std::u16string preedit = fx.engine().get_composition_text();
    c.change(fx, rows, selected, preedit);
    // Page 0 of 1 is what five rows at nine to a page give, so the page numbers add no difference
    // of their own.
    fx.session->store_candidates(rows, 0, 1, selected, preedit, {});
    EXPECT_EQ(fx.session->m_candidate_generation, 2u) << c.name;
    EXPECT_EQ(fx.session->m_candidate_selection_generation, 2u) << c.name;
    EXPECT_TRUE(fx.session->m_candidate_dirty) << c.name;
  }
}

// The strip opens only once a page has been turned, and the engine's expanded flag follows it. It
// is centred on the visible page where both neighbours exist.
TEST(HostSession, ExpandedPagingBuildsAStripOfUpToThreePagesAroundTheVisibleOne) {
  TkxSessionFixture fx(40, expanding());  // five pages
  fx.type(u"jia");
  fx.prime_paging_pool();
  fx.store();
  EXPECT_TRUE(fx.strip_pages().empty());  // the first page alone needs no strip
  EXPECT_FALSE(fx.engine().candidate_paging_expanded());

  ASSERT_TRUE(fx.engine().next_page());
  fx.store();
  ASSERT_EQ(fx.strip_pages(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_TRUE(fx.engine().candidate_paging_expanded());
  // Page 1 is visible and sits in the middle, so its strip entry has to equal the session's own
  // candidate list.
  EXPECT_TRUE(candidate_lists_equal(fx.session->m_candidate_pages[1].candidates, fx.session->m_candidates));
  EXPECT_EQ(fx.session->m_candidate_pages[0].candidates[0].text, u"甲");
  // Page 2 begins at rank 2 * 9 = 18, hence the offset.
  EXPECT_EQ(fx.session->m_candidate_pages[2].candidates[0].text, std::u16string(1, char16_t(u'甲' + 18)));

  // Three steps from page 1 reach page 4, the last. The strip keeps its length by moving back from
  // the end, which gives 2, 3, 4 instead of 3, 4, 5.
  ASSERT_TRUE(fx.engine().next_page());
  ASSERT_TRUE(fx.engine().next_page());
  ASSERT_TRUE(fx.engine().next_page());
  fx.store();
  EXPECT_EQ(fx.strip_pages(), (std::vector<std::int32_t>{2, 3, 4}));
}

// Twelve rows fill page 0 with nine and page 1 with three. With a claimed count of 3 the strip
// around page 1 would be 0, 1, 2, but page 2 yields no rows, so the whole strip is dropped rather
// than cut down to two pages.
TEST(HostSession, AnEmptyPageInTheStripCollapsesIt) {
  TkxSessionFixture fx(12, expanding());  // two real pages
  fx.type(u"jia");
  fx.prime_paging_pool();
  ASSERT_TRUE(fx.engine().next_page());
  // The stored page count claims a third page that the engine cannot fill.
  fx.session->store_candidates(fx.engine().get_candidates(), 1, 3, 0, fx.engine().get_composition_text(), {});
  EXPECT_TRUE(fx.session->m_candidate_pages.empty());
  EXPECT_FALSE(fx.engine().candidate_paging_expanded());
  // The viewport stays expanded although the strip is gone and the engine's flag is off, so these
  // flags must not be taken for copies of one another.
  EXPECT_TRUE(fx.session->m_candidate_viewport.expanded);
}

// Whether the first page shows a strip depends on what came before: it stays open while the
// composition is the same and closes when another one starts.
TEST(HostSession, ANewCompositionResetsTheStrip) {
  TkxSessionFixture fx(40, expanding());
  // Forty rows again, so "jian" has pages enough for a strip and its absence at the end comes from
  // the new composition, not from a short list.
  fx.dict->m_lookup[u"jian"] = numbered(40, u'一');
  fx.type(u"jia");
  fx.prime_paging_pool();
  ASSERT_TRUE(fx.engine().next_page());
  fx.store();
  ASSERT_EQ(fx.strip_pages().size(), 3u);

  // The same composition back on its first page keeps the strip open ...
  ASSERT_TRUE(fx.engine().prev_page());
  fx.store();
  EXPECT_EQ(fx.strip_pages(), (std::vector<std::int32_t>{0, 1, 2}));

  // ... another composition on its first page closes it.
  fx.type(u"n");
  ASSERT_EQ(fx.engine().get_composition_text(), u"jian");
  ASSERT_EQ(fx.engine().get_page_index(), 0);
  // The pool still describes the rows of "jia" and has to be rebuilt for the new list.
  fx.prime_paging_pool();
  fx.state().paging.m_candidate_paging_expanded = true;  // as the strip left it
  fx.store();
  EXPECT_TRUE(fx.strip_pages().empty());
  EXPECT_FALSE(fx.session->m_candidate_viewport.expanded);
  EXPECT_FALSE(fx.engine().candidate_paging_expanded());
}

// An accepted click moves the selection in the engine and in the session's stored copy. That
// counts as a change of the page, so both counters go from 1 to 2, and a further click carrying
// the old number would be refused as outdated.
TEST(HostSession, AClickOnAShownRowBecomesTheEnginesSelection) {
  TkxSessionFixture fx(12);
  fx.type(u"jia");
  fx.store();
  fx.session->m_candidate_dirty = false;
  const std::uint64_t generation = fx.session->m_candidate_selection_generation;

  ASSERT_TRUE(fx.session->prepare_candidate_selection(0, 2, generation));
  EXPECT_EQ(fx.engine().get_selected_index(), 2);
  EXPECT_EQ(fx.session->m_selected_index, 2);
  EXPECT_TRUE(fx.session->m_candidate_dirty);
  EXPECT_EQ(fx.session->m_candidate_selection_generation, generation + 1);
  EXPECT_EQ(fx.session->m_candidate_generation, 2u);
}

// A refused click must leave no trace: counters, dirty flag and engine selection are all compared
// afterwards. Page 0 holds nine of the twelve rows, so index 9 is the first one past the end.
// Index -1 stands for the raw-input row, while -2 names no row at all.
TEST(HostSession, ClicksOnRowsTheUserNoLongerSeesAreRefused) {
  const struct {
    const char* name;
    std::int32_t page, index;
    std::int64_t generation_delta;
    void (*prepare)(TkxSessionFixture&);
  } cases[] = {
      {"older generation", 0, 1, -1, nullptr},
      {"page not stored", 1, 1, 0, nullptr},
      {"index past the rows", 0, 9, 0, nullptr},
      {"negative index", 0, -2, 0, nullptr},
      {"raw-input row without one", 0, -1, 0, nullptr},
      {"released session", 0, 1, 0, [](TkxSessionFixture& fx) { fx.session->request_release(); }},
      {"engine moved on", 0, 1, 0,
       [](TkxSessionFixture& fx) {
         // The engine now has "jiao" while the session still holds the page of "jia" under
         // generation 1. Page, index and generation all match, so only a comparison with the
         // engine's present state can refuse this click.
         fx.dict->m_lookup[u"jiao"] = numbered(3, u'一');
         fx.type(u"o");  // not stored
       }},
  };
  for (const auto& c : cases) {
    TkxSessionFixture fx(12);
    fx.type(u"jia");
    fx.store();
    fx.session->m_candidate_dirty = false;
    if (c.prepare) c.prepare(fx);
    // Read after the case's preparation, so the expectations below measure the click alone.
    const std::uint64_t generation = fx.session->m_candidate_selection_generation;
    const std::int32_t engine_selected = fx.engine().get_selected_index();
    // The signed delta is converted to unsigned and wraps: 1 + (-1) gives 0, the generation before
    // the stored one.
    EXPECT_FALSE(fx.session->prepare_candidate_selection(c.page, c.index, generation + c.generation_delta)) << c.name;
    EXPECT_EQ(fx.session->m_candidate_selection_generation, generation) << c.name;
    EXPECT_EQ(fx.session->m_candidate_generation, 1u) << c.name;
    EXPECT_FALSE(fx.session->m_candidate_dirty) << c.name;
    EXPECT_EQ(fx.engine().get_selected_index(), engine_selected) << c.name;
  }
}

// Row 3 of page 2 is rank 2 * 9 + 3 = 21. Accepting it turns the engine from page 1 to page 2, and
// the session's own list becomes that page, starting at rank 18.
TEST(HostSession, AClickOnAnotherPageOfTheStripSelectsThere) {
  TkxSessionFixture fx(40, expanding());
  fx.type(u"jia");
  fx.prime_paging_pool();
  ASSERT_TRUE(fx.engine().next_page());
  fx.store();
  ASSERT_EQ(fx.strip_pages(), (std::vector<std::int32_t>{0, 1, 2}));
  ASSERT_TRUE(fx.session->prepare_candidate_selection(2, 3, fx.session->m_candidate_selection_generation));
  EXPECT_EQ(fx.engine().get_page_index(), 2);
  EXPECT_EQ(fx.engine().get_selected_index(), 3);
  EXPECT_EQ(fx.session->m_page_index, 2);
  EXPECT_EQ(fx.session->m_candidates[0].text, std::u16string(1, char16_t(u'甲' + 18)));
}

// The session keeps a copy of the raw-input text, and index -1 is accepted only while that copy
// equals what the engine holds now.
TEST(HostSession, TheRawInputRowIsClickableOnlyWhileTheEngineStillOffersIt) {
  for (bool engine_moved_on : {false, true}) {
    TkxSessionFixture fx(5);
    fx.type(u"jia");
    fx.state().raw_input.m_raw_input_candidate = u"jia";
    fx.store();
    ASSERT_EQ(fx.session->m_raw_input_candidate, u"jia");
    // Changed after the store and not stored again, so the session still shows "jia" while the
    // engine offers "jiab".
    if (engine_moved_on) fx.state().raw_input.m_raw_input_candidate = u"jiab";
    const bool prepared = fx.session->prepare_candidate_selection(0, -1, fx.session->m_candidate_selection_generation);
    EXPECT_EQ(prepared, !engine_moved_on);
    EXPECT_EQ(fx.session->m_raw_input_selected, !engine_moved_on);
  }
}

// Paging, raw input, completion, anchor and a pending click are all set up first, so that clearing
// has something to remove in each of them.
TEST(HostSession, ClearingForgetsEverythingTheWindowShowed) {
  TkxSessionFixture fx(40, expanding());
  fx.type(u"jia");
  ASSERT_TRUE(fx.engine().next_page());
  fx.state().raw_input.m_raw_input_candidate = u"jia";
  fx.store(completion(u"甲乙"));
  fx.session->anchor_at_input_start({100, 100}, 20, 10, true);
  fx.session->m_click.issue(1, 1, 1, 0, 0);
  fx.session->m_candidate_dirty = false;
  // Both counters are noted beforehand because clearing is itself a change and must move each by
  // exactly one; a click on the vanished rows then carries an outdated number.
  const std::uint64_t generation = fx.session->m_candidate_generation;
  const std::uint64_t selection_generation = fx.session->m_candidate_selection_generation;

  fx.session->clear_candidates();
  const TkxHostSession& s = *fx.session;
  EXPECT_FALSE(s.has_candidates());
  EXPECT_EQ(s.m_candidate_selection_keys, u"123456789");
  EXPECT_TRUE(s.m_candidate_pages.empty());
  EXPECT_EQ(s.m_candidate_viewport, TkxCandidateViewport{});
  EXPECT_FALSE(fx.engine().candidate_paging_expanded());
  EXPECT_EQ(s.m_preedit_text, u"");
  EXPECT_EQ(s.m_page_count, 0);
  EXPECT_FALSE(s.m_input_start_anchor.valid);
  EXPECT_EQ(s.m_click.pending(), 0u);
  EXPECT_TRUE(s.m_candidate_dirty);
  EXPECT_EQ(s.m_candidate_generation, generation + 1);
  EXPECT_EQ(s.m_candidate_selection_generation, selection_generation + 1);
}

// Any one of the three is enough, but a composition alone is not: the last store has the text
// "hello" and nothing else, and reports no candidates.
TEST(HostSession, HasCandidatesWithRowsARawInputRowOrACompletionLine) {
  TkxSessionFixture fx(5);
  fx.session->store_candidates({}, 0, 0, 0, u"x", completion(u"好"));
  EXPECT_TRUE(fx.session->has_candidates());
  // Removes the completion line, so the next check can succeed only through the raw-input row.
  fx.session->clear_candidates();
  fx.state().raw_input.m_raw_input_candidate = u"hello";
  fx.session->store_candidates({}, 0, 0, 0, u"hello", {});
  EXPECT_TRUE(fx.session->has_candidates());
  fx.state().raw_input.m_raw_input_candidate.clear();
  fx.session->store_candidates({}, 0, 0, 0, u"hello", {});
  EXPECT_FALSE(fx.session->has_candidates());
}

// The second completion differs from the first, which brings the generation to 2. Results made for
// generation 1, for instance 8 or for a released session must then leave the completion line as it
// is.
TEST(HostSession, LateBackgroundResultsAreRefusedAndReportTheCurrentGeneration) {
  TkxSessionFixture fx(5);
  fx.type(u"jia");
  fx.store(completion(u"甲乙"));
  fx.store(completion(u"甲丙"));
  const std::uint64_t current = fx.session->m_candidate_generation;
  ASSERT_EQ(current, 2u);

  const struct {
    const char* name;
    std::uint64_t instance, generation;
    bool release;
  } cases[] = {
      {"older generation", 7, current - 1, false},
      {"other instance", 8, current, false},
      {"released", 7, current, true},
  };
  // The cases share one session and nothing reactivates it, so the released case has to come last;
  // placed earlier, it would make the following ones fail for the wrong reason.
  for (const auto& c : cases) {
    if (c.release) fx.session->request_release();
    TkxOneKeyRerankTask rerank;
    rerank.session_id = u"s1";
    rerank.session_instance_id = c.instance;
    rerank.candidate_generation = c.generation;
    // Starts at 0, so the expected 2 can only have been written by the refused call.
    std::uint64_t new_generation = 0;
    EXPECT_FALSE(fx.session->apply_one_key_rerank(rerank, 1, new_generation)) << c.name;
    EXPECT_EQ(new_generation, current) << c.name;

    TkxLocalCompletionTask neural;
    neural.session_instance_id = c.instance;
    neural.candidate_generation = c.generation;
    new_generation = 0;
    EXPECT_FALSE(fx.session->apply_long_neural_completion(neural, TkxLongNeuralCompletionResult{}, new_generation))
        << c.name;
    EXPECT_EQ(new_generation, current) << c.name;
    EXPECT_EQ(fx.session->m_one_key_completion.text, u"甲丙") << c.name;
  }
}

// Changing the font touches neither rows nor content, so the counters stay and clicks on the shown
// page remain valid. The new appearance reaches the window with the next content update.
TEST(HostSession, AFontChangeOnlyMarksTheShownStateDirtyAndWaitsForTheMainThread) {
  TkxSessionFixture fx(5);
  fx.type(u"jia");
  fx.store();
  // This makes the window and lowers the dirty flag, both of which the steps below depend on.
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_NE(fx.window_, nullptr);
  ASSERT_FALSE(fx.session->m_candidate_dirty);
  const std::size_t appearances = fx.window_->m_appearances.size();
  const std::uint64_t generation = fx.session->m_candidate_generation;
  const std::uint64_t selection_generation = fx.session->m_candidate_selection_generation;

  TkxEngineConfig config = fx.engine().config();
  config.candidate_font_name = u"Noto Sans CJK SC";
  config.candidate_font_size = 16;
  fx.session->update_config(config);
  EXPECT_TRUE(fx.session->m_candidate_dirty);
  EXPECT_EQ(fx.session->m_candidate_generation, generation);
  EXPECT_EQ(fx.session->m_candidate_selection_generation, selection_generation);
  // Not from here: window calls belong to the main thread.
  EXPECT_EQ(fx.window_->m_appearances.size(), appearances);

  // The generation did not move, so the page is applied again under its old number. Only the last
  // recorded appearance is checked, since one update may record several.
  fx.session->apply_candidate_content_only(fx.session->m_candidate_generation);
  ASSERT_GT(fx.window_->m_appearances.size(), appearances);
  EXPECT_EQ(fx.window_->m_appearances.back().font_name, u"Noto Sans CJK SC");
  EXPECT_EQ(fx.window_->m_appearances.back().font_size, 16);
  EXPECT_FALSE(fx.session->m_candidate_dirty);
}

// Page size and expansion decide which rows a page or strip holds, so changing them outdates
// earlier clicks and resets the viewport, whether or not there is a window.
TEST(HostSession, APageLayoutChangeBumpsBothGenerationsEvenWithoutAWindow) {
  TkxSessionFixture fx(5);
  fx.type(u"jia");
  fx.store();
  fx.session->m_candidate_dirty = false;

  TkxEngineConfig font_only = fx.engine().config();
  font_only.candidate_font_size = 20;
  fx.session->update_config(font_only);
  EXPECT_FALSE(fx.session->m_candidate_dirty);  // no window to refresh
  EXPECT_EQ(fx.session->m_candidate_generation, 1u);

  // The unary plus turns each lambda into a plain function pointer. Without it the two have
  // different closure types and the list's element type cannot be deduced.
  for (auto change : {+[](TkxEngineConfig& c) { c.candidate_page_size = 5; },
                      +[](TkxEngineConfig& c) { c.candidate_expand_on_paging = true; }}) {
    // Read anew in each round, so the page size of 5 from the first round is carried through the
    // second, as the final expectation checks.
    TkxEngineConfig config = fx.engine().config();
    change(config);
    const std::uint64_t generation = fx.session->m_candidate_generation;
    const std::uint64_t selection_generation = fx.session->m_candidate_selection_generation;
    fx.session->update_config(config);
    EXPECT_EQ(fx.session->m_candidate_generation, generation + 1);
    EXPECT_EQ(fx.session->m_candidate_selection_generation, selection_generation + 1);
    EXPECT_EQ(fx.session->m_candidate_viewport, TkxCandidateViewport{});
  }
  EXPECT_EQ(fx.engine().config().candidate_page_size, 5);
}

TEST(HostSession, ReleaseReactivationAndAdoptionTouchTheSession) {
  TkxManualClock clock(5000);
  // Installed before the fixture is built, because the session notes its first activity tick while
  // being constructed.
  set_current_clock(&clock);
  TkxSessionFixture fx(1);
  EXPECT_EQ(fx.session->m_last_activity_tick, 5000u);
  clock.advance(10);
  fx.session->request_release();
  EXPECT_TRUE(fx.session->m_release_requested);
  EXPECT_EQ(fx.session->m_last_activity_tick, 5010u);
  clock.advance(10);
  fx.session->reactivate();
  EXPECT_FALSE(fx.session->m_release_requested);
  EXPECT_EQ(fx.session->m_last_activity_tick, 5020u);
  // Released once more, so that adoption has a release request to cancel.
  fx.session->request_release();
  clock.advance(10);
  fx.session->adopt_session_id(u"client-2");
  EXPECT_EQ(fx.session->m_session_id, u"client-2");
  EXPECT_FALSE(fx.session->m_release_requested);
  EXPECT_EQ(fx.session->m_last_activity_tick, 5030u);
  // Adoption replaces the text id only; the instance number stays 7, so work addressed to this
  // instance still finds it.
  EXPECT_EQ(fx.session->ref(), (TkxHostSessionRef{u"client-2", 7}));
  // The clock is local to this test, so the shared pointer must not outlast it.
  set_current_clock(nullptr);
}

// Each call differs from the stored report in a single argument, so every value is shown to count
// by itself. The last call repeats the stored report exactly and needs a refresh only because of
// the dirty flag.
TEST(HostSession, ACaretReportNeedsARefreshWhenAnyValueDiffersOrTheStateIsDirty) {
  TkxSessionFixture fx(1);
  fx.session->set_caret({10, 20}, true, 18, false, true);
  fx.session->m_candidate_dirty = false;
  EXPECT_FALSE(fx.session->needs_candidate_refresh({10, 20}, true, 18, false, true));
  EXPECT_TRUE(fx.session->needs_candidate_refresh({11, 20}, true, 18, false, true));
  EXPECT_TRUE(fx.session->needs_candidate_refresh({10, 20}, false, 18, false, true));
  EXPECT_TRUE(fx.session->needs_candidate_refresh({10, 20}, true, 19, false, true));
  EXPECT_TRUE(fx.session->needs_candidate_refresh({10, 20}, true, 18, true, true));
  EXPECT_TRUE(fx.session->needs_candidate_refresh({10, 20}, true, 18, false, false));
  fx.session->m_candidate_dirty = true;
  EXPECT_TRUE(fx.session->needs_candidate_refresh({10, 20}, true, 18, false, true));
}

}  // namespace
}  // namespace kx
