/*
 * Checks the end of a lookup from outside: which steps each road runs, which road a list takes,
 * and what the list, the debug texts and the paging hold afterwards. run_final builds a fresh
 * fixture for each run, seeds the list and the fields to be watched, calls finalize_candidate_list
 * and returns copies, so the tests compare plain values. The road taken is not returned; the tests
 * tell it from the markers in the debug texts, which is why those runs need debug mode. The
 * fast-path finisher is called directly, on a fixture its own test sets up.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/finishing/kx_finishing_final_pipeline.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// Lists a road's rows by name or, with marks set, by stage. A row that names no stage gives an
// empty string, so both lists have one entry per row and can be read side by side.
std::vector<std::string> step_names(bool short_road, bool marks) {
  std::size_t count = 0;
  const TkxFinalPipelineRow* rows = final_pipeline_rows(short_road, count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i)
    names.emplace_back(marks ? u8(std::u16string(rows[i].stage)) : std::string(rows[i].name));
  return names;
}

TEST(FinishingFinalPipeline, RoadsRunTheirStepsInOrderWithTheirStageMarks) {
  // Whole lists are compared, so a row added, dropped or swapped fails here until its name and its
  // mark are both entered at the same position.
  EXPECT_EQ(step_names(true, false),
            (std::vector<std::string>{"finishing-passes", "two-syllable-filter", "learned-choice", "short-exact-pairs",
                                      "short-exact", "partials", "final-filters"}));
  // Seven rows, five marks: the first and the fourth close no stage, so their time counts in
  // s2filter and s2exact, the next marks after them.
  EXPECT_EQ(step_names(true, true),
            (std::vector<std::string>{"", "s2filter", "s2learn", "", "s2exact", "s2partial", "s2final"}));
  EXPECT_EQ(step_names(false, false),
            (std::vector<std::string>{"apostrophes", "chain-and-tails", "finishing-passes", "chain-and-tails-again",
                                      "constructed-and-leader", "incomplete-tail", "misaligned-and-constructed-filters",
                                      "head-partial-and-place-heads", "leader-again", "structure-leaders", "kind-caps",
                                      "measure-word-and-leader", "partials", "one-syllable-and-heads",
                                      "numeral-and-apostrophes", "empty-list-rescue", "penalties-and-path"}));
  // Four marks over seventeen rows. tfin_exact sits on the sixth, incomplete-tail, and tfin_filter
  // on the sixteenth, empty-list-rescue, so a row moved across one of them is timed in another
  // stage.
  EXPECT_EQ(step_names(false, true), (std::vector<std::string>{"", "tfin_pre", "", "", "", "tfin_exact", "", "", "", "",
                                                               "", "", "", "", "", "tfin_filter", "tfin_path"}));
}

struct TkxFinalRun {
  std::u16string extra;  // m_last_lookup_debug_extra afterwards
  std::u16string notes;  // m_last_full_path_debug_info afterwards
  std::vector<std::u16string> texts;
  std::int32_t page = -1;
  std::int32_t selected = -1;
};

// Runs the pipeline over the list for the key, with exact entries for it.
TkxFinalRun run_final(bool debug, const std::u16string& key, const TkxCandidateList& exact,
                      const TkxCandidateList& incoming, bool segment_candidates = false) {
  TkxLookupFixture fixture(debug);
  fixture.provider->m_exact[key] = exact;
  TkxCandidateBuildContext& ctx = fixture.set_up(key);
  // The segment-candidates case is switched on through head_only, which has to wait until set_up
  // has returned the context.
  ctx.head_only = segment_candidates;
  TkxEngineState& e = fixture.e();
  e.candidates.m_candidates = incoming;
  // The seeds differ from the expected end values: "earlier" shows whether a summary was stored,
  // and page 3 and selection 4 show that both really went back to 0. The notes are emptied so that
  // whatever is found later comes from this run.
  e.last_lookup.m_last_lookup_debug_extra = u"earlier";
  e.last_lookup.m_last_full_path_debug_info.clear();
  e.paging.m_page_index = 3;
  e.paging.m_selected_index = 4;
  finalize_candidate_list(ctx, u"multi=1 seg=0 marker=1");
  return {e.last_lookup.m_last_lookup_debug_extra, e.last_lookup.m_last_full_path_debug_info,
          testing::candidate_texts(e.candidates.m_candidates), e.paging.m_page_index, e.paging.m_selected_index};
}

// A plain substring search. A caller that means one exact field has to pass its leading space and
// equals sign; u"s2" alone matches whatever contains those two characters.
bool contains(const std::u16string& s, std::u16string_view part) { return s.find(part) != std::u16string::npos; }

TEST(FinishingFinalPipeline, TheShortRoadTakesTwoSyllableKeysWithAnExactTwoCharacterTop) {
  // This top has the right length but is not among the exact entries, as run_final gives the
  // provider only 你好 for nihao. It tests the exact-entry condition apart from the length.
  TkxCandidate user = rule_candidate(u"泥嚎", 900);
  user.source = cs_user;
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    bool segment_candidates;
    bool short_road;
  };
  const std::vector<Case> cases = {
      {"an exact two-character top", {fake_candidate(u"你好", 900), rule_candidate(u"拟好", 800)}, false, true},
      {"the same key with segment candidates on", {fake_candidate(u"你好", 900)}, true, false},
      {"a partial top", {fake_candidate(u"你好", 900, u"x")}, false, false},
      {"a user word that is no exact entry of the key", {user}, false, false},
  };
  for (const Case& c : cases) {
    const TkxFinalRun run = run_final(true, u"nihao", {fake_candidate(u"你好", 900)}, c.incoming, c.segment_candidates);
    EXPECT_EQ(contains(run.extra, u" short2finalfast=1"), c.short_road) << c.note;
    // rfind from position 0 is a prefix test: the summary has to open the text, with the road's
    // own fields behind it.
    EXPECT_EQ(run.extra.rfind(u"multi=1 seg=0 marker=1", 0), 0u) << c.note;
    EXPECT_EQ(contains(run.notes, u" s2filter="), c.short_road) << c.note;
    EXPECT_EQ(contains(run.notes, u" tfin_exact="), !c.short_road) << c.note;
    // Binds the short road only. A general run may or may not have removed a misaligned row, so
    // the field is left open there.
    EXPECT_FALSE(contains(run.extra, u"filter_misaligned=") && c.short_road) << c.note;
    EXPECT_EQ(run.page, 0) << c.note;
    EXPECT_EQ(run.selected, 0) << c.note;
  }
  // The short road's filter counts its removal, and the note says so: the
  // complete row of another length is its; the rule pair that is no word of
  // the key is gone before it, with the finishing passes' self-drop filter.
  const TkxFinalRun run =
      run_final(true, u"nihao", {fake_candidate(u"你好", 900)},
                {fake_candidate(u"你好", 900), rule_candidate(u"拟好", 8), rule_candidate(u"你好吗", 8)});
  EXPECT_TRUE(contains(run.extra, u" filter_constructed=1")) << u8(run.extra);
  EXPECT_TRUE(contains(run.notes, u" selfdrop=[n=1 top=你好]")) << u8(run.notes);
  EXPECT_FALSE(contains(run.extra, u" dedupe="));
  // One of the three incoming rows is left. 你 was not passed in; the road adds it behind the top.
  EXPECT_EQ(run.texts, (std::vector<std::u16string>{u"你好", u"你"}));
}

// In debug mode each road's stage fields follow one another in its order,
// after what the notes held before.
TEST(FinishingFinalPipeline, EachRoadWritesItsStageFieldsInOrder) {
  const TkxFinalRun short_run =
      run_final(true, u"nihao", {fake_candidate(u"你好", 900)}, {fake_candidate(u"你好", 900)});
  const TkxFinalRun general_run =
      run_final(true, u"nihao", {fake_candidate(u"你好", 900)}, {fake_candidate(u"你好", 9, u"x")});
  // True when the names occur in the given order. Each search starts one place after the start of
  // the last hit, so a field that comes too early is not found, while other text between two
  // fields is allowed.
  const auto fields = [](const std::u16string& notes, std::initializer_list<std::u16string_view> names) {
    std::size_t at = 0;
    for (const std::u16string_view name : names) {
      const std::size_t found = notes.find(u" " + std::u16string(name) + u"=", at);
      if (found == std::u16string::npos) return false;
      at = found + 1;
    }
    return true;
  };
  EXPECT_TRUE(fields(short_run.notes, {u"s2filter", u"s2learn", u"s2exact", u"s2partial", u"s2final"}))
      << u8(short_run.notes);
  EXPECT_TRUE(fields(general_run.notes, {u"tfin_pre", u"tfin_exact", u"tfin_filter", u"tfin_path"}))
      << u8(general_run.notes);
}

TEST(FinishingFinalPipeline, OutsideDebugModeNoStageMarkOrSummaryIsWritten) {
  // The top picks the road as in debug mode: the complete 你好 takes the short one, and the same
  // text with the comment u"x" is a partial and takes the general one.
  for (const bool short_road : {true, false}) {
    const TkxCandidateList incoming = short_road ? TkxCandidateList{fake_candidate(u"你好", 900)}
                                                 : TkxCandidateList{fake_candidate(u"你好", 9, u"x")};
    const TkxFinalRun run = run_final(false, u"nihao", {fake_candidate(u"你好", 900)}, incoming);
    EXPECT_EQ(run.extra, u"earlier");
    // Only the stage prefixes are ruled out. The notes need not be empty.
    EXPECT_FALSE(contains(run.notes, u"s2") || contains(run.notes, u"tfin_")) << u8(run.notes);
    EXPECT_EQ(run.page, 0);
    EXPECT_EQ(run.selected, 0);
  }
}

TEST(FinishingFinalPipeline, TheGeneralRoadPutsTheExactLeaderFirstEvenOnAnEmptyList) {
  // Nothing comes in, so the leader can only be the exact entry given to the provider for nihaoma.
  const TkxFinalRun empty = run_final(true, u"nihaoma", {fake_candidate(u"你好吗", 900)}, {});
  ASSERT_FALSE(empty.texts.empty());
  EXPECT_EQ(empty.texts.front(), u"你好吗");
  // A rule text of another length is filtered as misaligned and counted; the
  // full-length rule text that is no word of the key went before, with the
  // finishing passes' self-drop filter.
  const TkxFinalRun rival = run_final(true, u"nihaoma", {fake_candidate(u"你好吗", 900)},
                                      {rule_candidate(u"拟好吗", 90000), rule_candidate(u"你好吗呀", 90000)});
  // Both rivals score 90000 against 900 and still lose, because they are removed and not merely
  // sorted lower.
  EXPECT_EQ(rival.texts.front(), u"你好吗");
  EXPECT_TRUE(contains(rival.notes, u" selfdrop=[n=1 top=你好吗呀]")) << u8(rival.notes);
  EXPECT_TRUE(contains(rival.extra, u" filter_misaligned=1")) << u8(rival.extra);
}

TEST(FinishingFinalPipeline, FastPathFinisherPutsTheSavedFullLengthTopBackFirst) {
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::u16string top;
  };
  // In the first case 900 sorts above 10, so 拟好 would stay first without the restore. In the other
  // two it does stay first: u"x" makes the old top a partial, and 你 covers one of the two
  // syllables.
  const std::vector<Case> cases = {
      {"a complete full-length top the light sort moved is first again",
       {fake_candidate(u"你好", 10), fake_candidate(u"拟好", 900)},
       u"你好"},
      {"a partial top is never restored", {fake_candidate(u"你好", 10, u"x"), fake_candidate(u"拟好", 900)}, u"拟好"},
      {"a top shorter than the key is never restored",
       {fake_candidate(u"你", 10), fake_candidate(u"拟好", 900)},
       u"拟好"},
  };
  // The order and the page reset must be the same in both modes; only the summary may depend on
  // the mode.
  for (const bool debug : {false, true}) {
    for (const Case& c : cases) {
      TkxLookupFixture fixture(debug);
      // Words of the key in the base dictionary.
      fixture.provider->m_base_entries = {u"nihao|你好", u"nihao|拟好"};
      TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
      TkxEngineState& e = fixture.e();
      e.candidates.m_candidates = c.incoming;
      e.last_lookup.m_last_lookup_debug_extra = u"earlier";
      e.paging.m_page_index = 2;
      finish_fast_path_lookup(ctx, u"multi=1 stablecons=1");
      ASSERT_FALSE(e.candidates.m_candidates.empty()) << c.note;
      EXPECT_EQ(e.candidates.m_candidates.front().text, c.top) << c.note;
      EXPECT_EQ(e.paging.m_page_index, 0) << c.note;
      if (debug)
        EXPECT_EQ(e.last_lookup.m_last_lookup_debug_extra.rfind(u"multi=1 stablecons=1", 0), 0u) << c.note;
      else
        EXPECT_EQ(e.last_lookup.m_last_lookup_debug_extra, u"earlier") << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
