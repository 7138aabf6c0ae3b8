/*
 * Checks page assembly from three sides: the step table as data, single rows of it run alone, and
 * whole assemblies run on an engine whose candidate list is filled by hand. The usual path is to
 * put rows into the engine's candidate state, give a frame its page size, prepare its display
 * query and assemble; the checks then read the frame, the candidate list, the visible cache, the
 * long pool and the remembered top path, which share the one engine state. The query has to be
 * prepared before the steps run. Tests that need one row look it up by name in the table, so
 * renaming a row affects them as well as the order test. The last engine test goes in through key
 * presses instead, to cover paging reset and cache reuse.
 */
#include "engine/roads/kx_roads_page_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_model_fixture.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::rule_candidate;

// The whole table is compared, names and order together, so adding, removing, renaming or moving a
// row fails here until the expected list is changed to match. Some passes appear twice under
// different names, such as coverage and coverageagain, because a later pass can make their work
// necessary again; the two places are separate entries.
TEST(PageAssembly, TheTableReadsInThePageOrder) {
  std::size_t count = 0;
  const TkxPageStep* steps = page_steps(count);
  std::vector<std::string> names;
  // The names become strings so that the comparison is by content and not by pointer.
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(steps[i].name);
  // The list passes, the selection clamped to the list, the window, the page
  // passes, the long pool, the visible pools, the visible re-rankers, the
  // first-page placements, the write-back, the pruning and the full pool, the
  // date and Wubi pools, the store and the stage mark.
  EXPECT_EQ(names, (std::vector<std::string>{"protectedpairtop",
                                             "shortexacttexts",
                                             "exactfull",
                                             "firstsyllablechar",
                                             "partialpaths",
                                             "tailcompositions",
                                             "longfirstchars",
                                             "yimeasure",
                                             "shortexactorder",
                                             "restorepairtop",
                                             "lexiconcompletions",
                                             "uvheads",
                                             "fuzzysingles",
                                             "pinfixedtop",
                                             "splitparticle",
                                             "resplits",
                                             "clampselection",
                                             "window",
                                             "forcedtop",
                                             "particletail",
                                             "exactheads",
                                             "coverage",
                                             "multisegmenttop",
                                             "pagepartialpaths",
                                             "dropunsupported",
                                             "multisegmenttopagain",
                                             "spansupport",
                                             "coverageagain",
                                             "shiftedword",
                                             "reduplicated",
                                             "forcedtopagain",
                                             "dedupe",
                                             "apostrophetop",
                                             "preferredexact",
                                             "longpool",
                                             "pairevidencetop",
                                             "headpool",
                                             "longestbacked",
                                             "restorepairtoppage",
                                             "shortpool",
                                             "sentenceprefixes",
                                             "learnedtop",
                                             "charlmshort",
                                             "charlmlong",
                                             "localrepair",
                                             "wordtop",
                                             "shortphrase",
                                             "wordreading",
                                             "wordsentence",
                                             "mixedabbrev",
                                             "fixedtoptext",
                                             "wholekeyreadings",
                                             "splitsyllableword",
                                             "writeback",
                                             "droprejected",
                                             "fullpool",
                                             "datepool",
                                             "wubipool",
                                             "store",
                                             "page"}));
}

// Leaves the engine with "nihao" looked up as two syllables and debug mode off. The candidate list
// is the test's to fill before it calls assemble.
struct TAssemblyFixture : testing::TkxScoringFixture {
  TAssemblyFixture() {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = u"nihao";
    lookup(u"nihao", 2);
  }
  // Can be called repeatedly on one fixture: the page size, page index and cache flag are set anew
  // and the frame is fresh, while the candidate list carries over from the call before.
  TkxPageFrame assemble(std::int32_t page_index, std::int32_t page_size) {
    e().settings.m_config.candidate_page_size = page_size;
    // Without this a page stored by an earlier call on the same fixture could still be marked
    // valid, and a cache check after the call would prove nothing about this assembly.
    e().visible.m_visible_candidates_cache_valid = false;
    e().paging.m_page_index = page_index;
    TkxPageFrame frame;
    frame.page_size = page_size;
    // The steps read the prepared query from the frame, so this has to come after the page size is
    // set and before the assembly.
    prepare_display_query(TkxPassReach(e()).ranking_services(), frame);
    assemble_visible_page(e(), frame);
    return frame;
  }
};

// The word placements' rows note what the placement left in the frame, a
// path's segments joined by "+", on the lookup's extra debug text; a row that
// placed nothing, or a lookup outside debug mode, notes nothing.
TEST(PageAssembly, AWordPlacementsRowNotesWhatItPlacedInDebugModeOnly) {
  // One placement result, the row whose note is wanted, and the text that row should add.
  struct Case {
    const char* row;
    TkxPlacedWord placed;
    std::u16string note;  // in debug mode
  };
  const Case cases[] = {
      {"wordtop", {.placed = true, .reading = u"游戏结束的"}, u" wordtop=游戏结束的"},
      {"wordreading", {.placed = true, .reading = u"游戏\u0003结束"}, u" wordreading=游戏+结束"},
      {"wordsentence", {.placed = true, .reading = u"使用\u0003汽油"}, u" wordsentence=使用+汽油"},
      {"wordsentence", {.placed = true, .reading = u"使用\u0003汽油", .second = true}, u" wordsentence2=使用+汽油"},
      {"wordsentence",
       {.placed = true, .reading = u"试用\u0003汽油", .runner_up_placed = true, .runner_up_reading = u"使用\u0003汽油"},
       u" wordsentence=试用+汽油 wordsentence2=使用+汽油"},
      {"wordreading", {}, u""},
  };
  std::size_t count = 0;
  const TkxPageStep* steps = page_steps(count);
  for (const bool debug : {false, true}) {
    for (const Case& c : cases) {
      // Notes are appended to engine state, so a fixture shared between cases would carry the text
      // of one case into the next.
      TAssemblyFixture f;
      f.e().settings.m_config.debug_mode = debug;
      // Text already present shows that notes are added behind it and do not replace it: with
      // debug on, the first case must end as "gc_first=1 wordtop=游戏结束的", and with debug off as
      // "gc_first=1" alone.
      f.e().last_lookup.m_last_lookup_debug_extra = u"gc_first=1";
      const TkxPageStep* row =
          std::find_if(steps, steps + count, [&](const TkxPageStep& s) { return std::string(s.name) == c.row; });
      // A missing name has to stop the test here, since the row is dereferenced below.
      ASSERT_NE(row, steps + count) << c.row;
      TkxPageFrame frame;
      // The row itself is not run. Its result is planted in the frame, which separates the wording
      // of the note from the ranking that would produce it.
      frame.placed_word = c.placed;
      append_row_notes(*row, f.e(), frame);
      EXPECT_EQ(f.e().last_lookup.m_last_lookup_debug_extra, u"gc_first=1" + (debug ? c.note : u""))
          << c.row << " debug=" << debug;
    }
  }
}

TEST(PageAssembly, TheWindowOfThePageIsStoredWithItsRows) {
  TAssemblyFixture f;
  const char16_t* const texts[] = {u"你好", u"拟好", u"泥好", u"你号", u"倪浩"};
  // Weights fall from 100 to 96, so the list is already in weight order and the expected source
  // rows are simply 0 to 4.
  for (int i = 0; i < 5; ++i) f.e().candidates.m_candidates.push_back(rule_candidate(texts[i], 100 - i));
  struct Case {
    std::int32_t page_index;
    TkxIntArray rows;
  };
  // A page past the end is clamped to the last page.
  const Case cases[] = {{0, {0, 1, 2}}, {1, {3, 4}}, {2, {3, 4}}};
  // Five rows at three a page make pages of three and two. Page index 2 would start at row 6, past
  // the end, so it is clamped to page 1 and shows rows 3 and 4 again.
  for (const Case& c : cases) {
    const TkxPageFrame frame = f.assemble(c.page_index, 3);
    EXPECT_EQ(frame.page_sources, c.rows) << c.page_index;
    ASSERT_EQ(frame.page.size(), c.rows.size()) << c.page_index;
    // Every page is stored, an empty one too, with the rows it came from.
    EXPECT_TRUE(visible_cache_matches(f.e(), 3)) << c.page_index;
    EXPECT_EQ(f.e().visible.m_visible_candidate_source_indices_cache, c.rows) << c.page_index;
    // The cache must hold the clamped index and not the requested one: a request for page 2 is
    // stored as page 1.
    EXPECT_EQ(f.e().visible.m_visible_candidates_cache_page_index, std::min(c.page_index, 1));
  }
  // An empty list gives an empty page, which is stored like any other.
  f.e().candidates.m_candidates.clear();
  // The same fixture is used again, and assemble has marked the old page invalid, so the match
  // below has to come from storing the empty page.
  const TkxPageFrame empty = f.assemble(0, 3);
  EXPECT_TRUE(empty.page.empty());
  EXPECT_TRUE(visible_cache_matches(f.e(), 3));
}

TEST(PageAssembly, ABlankRowNeverReachesThePage) {
  // Whatever leaves a row without text in the list, the page shows the rows
  // around it and keeps them paired with their sources.
  TAssemblyFixture f;
  // Two kinds of blank are covered: a row with no text at all, and one whose text is a single
  // space and which also carries a comment.
  f.e().candidates.m_candidates = {rule_candidate(u"你好", 900), rule_candidate(u"拟好", 800), rule_candidate(u"", 700),
                                   rule_candidate(u" ", 600, u"hao"), rule_candidate(u"泥好", 500)};
  const TkxPageFrame frame = f.assemble(0, 9);
  EXPECT_EQ(candidate_texts(frame.page), (std::vector<std::u16string>{u"你好", u"拟好", u"泥好"}));
  // Sources are indices into the candidate list and are not renumbered when blanks are skipped:
  // rows 2 and 3 drop out, so the third page row still points at 4.
  EXPECT_EQ(frame.page_sources, (TkxIntArray{0, 1, 4}));
  EXPECT_EQ(candidate_texts(f.e().visible.m_visible_candidates_cache), candidate_texts(frame.page));
}

TEST(PageAssembly, TheTopPathOfAFullLengthTopIsRemembered) {
  // A path is remembered when it has more than one segment and the top leaves nothing of the key
  // open. Each failing case breaks one of these two conditions.
  struct Case {
    const char* note;
    std::u16string path;
    std::u16string comment;
    std::u16string remembered;
  };
  const Case cases[] = {
      {"two segments", testing::seg_path({u"你", u"好"}), u"", testing::seg_path({u"你", u"好"})},
      {"one segment", u"你好", u"", u""},
      {"a partial top", testing::seg_path({u"你", u"好"}), u"a", u""},
  };
  for (const Case& c : cases) {
    TAssemblyFixture f;
    f.e().candidates.m_candidates = {rule_candidate(u"你好", 900, c.comment), rule_candidate(u"拟好", 800)};
    // Paths run parallel to the candidates, one entry for each row by index, so both assignments
    // must have the same length. The second row has no path.
    f.e().segment_paths.m_candidate_segment_paths = {c.path, u""};
    f.assemble(0, 9);
    EXPECT_EQ(f.e().last_lookup.m_last_ranked_top_path, c.remembered) << c.note;
    // The path and its key go together: the key says which query the path belongs to, and when no
    // path is remembered the key stays empty too.
    EXPECT_EQ(f.e().last_lookup.m_last_ranked_query_key, c.remembered.empty() ? u"" : u"nihao") << c.note;
  }
}

TEST(PageAssembly, AChangedPageWritesItsTopIntoThePool) {
  TAssemblyFixture f;
  f.e().candidates.m_candidates = {rule_candidate(u"你好", 900), rule_candidate(u"拟好", 800),
                                   rule_candidate(u"泥好", 700)};
  TkxVisibleCacheState& v = f.e().visible;
  v.m_long_visible_candidate_pool_cache = {rule_candidate(u"泥好", 1), rule_candidate(u"你好", 1),
                                           rule_candidate(u"拟好", 1)};
  v.m_long_visible_candidate_pool_source_indices_cache = {2, 0, 1};
  // The pool is built by hand, so its key, its source signature and its valid flag are all taken
  // from or set for the current engine state. The signature is computed after the candidate list
  // is filled, because it describes that list.
  v.m_long_visible_candidate_pool_cache_key = visible_pool_cache_key(f.e(), 9);
  v.m_long_visible_candidate_pool_source_signature = candidate_list_signature(f.e());
  v.m_long_visible_candidate_pool_cache_valid = true;
  TkxPageFrame frame;
  frame.page_size = 9;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  // The page holds two rows against the pool's three, in an order different from the pool's, so it
  // shows both which entries are overwritten and where the writing stops.
  frame.page = {rule_candidate(u"拟好", 1), rule_candidate(u"你好", 1)};
  frame.page_sources = {1, 0};
  std::size_t count = 0;
  const TkxPageStep* steps = page_steps(count);
  const TkxPageStep* write_back = nullptr;
  for (std::size_t i = 0; i < count; ++i)
    if (std::string(steps[i].name) == "writeback") write_back = &steps[i];
  // A null row would be called through just below, so the test must stop here.
  ASSERT_NE(write_back, nullptr);
  write_back->run(f.e(), frame);
  EXPECT_EQ(candidate_texts(v.m_long_visible_candidate_pool_cache),
            (std::vector<std::u16string>{u"泥好", u"你好", u"拟好"}))
      << "an unchanged page leaves the pool";
  // This flag is the one thing changed between the two runs of the row, so the different pool
  // below is due to it.
  frame.page_changed = true;
  write_back->run(f.e(), frame);
  EXPECT_EQ(candidate_texts(v.m_long_visible_candidate_pool_cache),
            (std::vector<std::u16string>{u"拟好", u"你好", u"拟好"}));
  // The two page rows overwrite the first two entries and the third is left alone, so sources 2,
  // 0, 1 become 1, 0, 1. Texts and sources have to be rewritten together to keep the pairs right.
  EXPECT_EQ(v.m_long_visible_candidate_pool_source_indices_cache, (TkxIntArray{1, 0, 1}));
}

// The rows before the writeback rank the page's own list: the lookup's list
// and paths stay empty however far the page goes, and services made of the
// engine meanwhile hand out the page's list; the writeback row hands the
// ranked list back with its paths, and the page reads its rows there by
// their sources.
TEST(PageAssembly, TheRowsBeforeTheWritebackRankThePagesOwnList) {
  TAssemblyFixture f;
  f.e().candidates.m_candidates = {rule_candidate(u"你", 900, u"hao"), rule_candidate(u"拟好", 800),
                                   rule_candidate(u"你好", 700)};
  f.e().segment_paths.m_candidate_segment_paths = {u"", testing::seg_path({u"拟", u"好"}),
                                                   testing::seg_path({u"你", u"好"})};
  TkxPageFrame frame;
  frame.page_size = 9;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  TkxCandidateState& candidates = f.e().candidates;
  // The steps are driven one at a time here, not through assemble_visible_page, so the page's list
  // has to be opened by hand before the first row. From then on the lookup's list and paths are
  // empty.
  open_page_list(candidates, f.e().segment_paths);
  std::size_t count = 0;
  const TkxPageStep* steps = page_steps(count);
  bool written_back = false;
  for (std::size_t i = 0; i < count; ++i) {
    // The check comes before the row runs, so it also holds for the writeback row itself and ends
    // once that row has handed the list back.
    if (!written_back) {
      EXPECT_TRUE(candidates.m_candidates.empty()) << "before " << steps[i].name;
      EXPECT_TRUE(f.e().segment_paths.m_candidate_segment_paths.empty()) << "before " << steps[i].name;
      // Services are made afresh before each of these rows, since what they hand out depends on
      // whether the page's list is open at that moment. Addresses are compared, not contents, so a
      // copy of the list would fail.
      const TkxRankingServices services = TkxPassReach(f.e()).ranking_services();
      EXPECT_EQ(&services.list, &candidates.m_page_list) << "before " << steps[i].name;
      EXPECT_EQ(&services.ranked_list(), &candidates.m_page_list) << "before " << steps[i].name;
      EXPECT_EQ(&services.ranked_paths(), &f.e().segment_paths.m_page_paths) << "before " << steps[i].name;
    }
    // A count of 1 from steps + i runs exactly one table row through the same runner, with the
    // frame's own trace.
    run_road_rows(steps + i, 1, frame.trace, f.e(), frame);
    written_back = written_back || std::string(steps[i].name) == "writeback";
  }
  ASSERT_TRUE(written_back);
  EXPECT_FALSE(candidates.m_page_open);
  EXPECT_TRUE(candidates.m_page_list.empty());
  ASSERT_FALSE(frame.page.empty());
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths.size(), candidates.m_candidates.size());
  for (std::size_t i = 0; i < frame.page.size(); ++i) {
    const std::int32_t source = frame.page_sources[i];
    // A negative source is no index into the list, so such a page row has nothing there to be
    // compared with.
    if (source < 0) continue;
    ASSERT_LT(static_cast<std::size_t>(source), candidates.m_candidates.size());
    EXPECT_EQ(trim(candidates.m_candidates[static_cast<std::size_t>(source)].text), trim(frame.page[i].text));
  }
}

TEST(PageAssembly, AKeyIsAssembledOnceAndStartsOnTheFirstRow) {
  // Through the engine: every key's build returns to page 0 and row 0, and
  // reading the page twice assembles it once.
  testing::TkxScoringFixture f;
  f.e().settings.m_config.debug_mode = false;
  f.provider->m_lookup[u"ni"] = {rule_candidate(u"你", 900), rule_candidate(u"泥", 800)};
  f.provider->m_lookup[u"nih"] = {rule_candidate(u"你好", 900), rule_candidate(u"你会", 800)};
  // Letter keys have consecutive virtual key codes, so the offset from 'a' gives the key: 'n' is
  // 13 letters on, and VK_A, 65, plus 13 is 78, the code of N.
  f.engine->process_key(static_cast<std::uint16_t>(VK_A + (u'n' - u'a')), TkxKeyState{});
  f.engine->process_key(static_cast<std::uint16_t>(VK_A + (u'i' - u'a')), TkxKeyState{});
  // Moves the selection off the first row, so that the zero expected after the next key shows a
  // reset and not a value that never changed.
  f.e().paging.m_selected_index = 1;
  f.engine->process_key(static_cast<std::uint16_t>(VK_A + (u'h' - u'a')), TkxKeyState{});
  EXPECT_EQ(f.e().paging.m_page_index, 0);
  EXPECT_EQ(f.e().paging.m_selected_index, 0);
  const TkxCandidateList first = f.engine->get_candidates();
  const std::uint64_t signature = f.e().visible.m_visible_candidates_cache_signature;
  // The second read below tests reuse only if the first one left a current page in the cache, so
  // this is asserted and not merely expected.
  ASSERT_TRUE(visible_page_cache_current(f.e(), effective_page_size(f.e())));
  const TkxCandidateList again = f.engine->get_candidates();
  EXPECT_EQ(candidate_texts(again), candidate_texts(first));
  EXPECT_EQ(f.e().visible.m_visible_candidates_cache_signature, signature);
  for (const TkxCandidate& c : first) EXPECT_FALSE(trim(c.text).empty());
  // A page served from the cache hands the list back as it took it.
  EXPECT_FALSE(f.e().candidates.m_page_open);
  // Together with the closed page above, this shows that the candidates were not left behind in
  // the page's own list.
  EXPECT_FALSE(f.e().candidates.m_candidates.empty());
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(PageAssembly, TheDisplayStagesRunAgainOnTheListBeforeTheWindow) {
  using testing::TkxDisplayFixture;
  // A key with its list, an optional change to the fixture, and one text whose place in the list
  // afterwards tells whether a stage acted.
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList list;
    // A plain function pointer, so the lambdas in the table can be used as long as they capture
    // nothing.
    void (*setup)(TkxDisplayFixture&);
    std::u16string text;
    // Where the text stands in m_candidates after the assembly: -1 nowhere,
    // -2 somewhere after the top.
    std::int32_t at;
  };
  const auto none = [](TkxDisplayFixture&) {};
  const auto prefix_fast = [](TkxDisplayFixture& f) { f.e().last_lookup.m_last_lookup_prefix_partial_fast = true; };
  const auto first_chars = [](TkxDisplayFixture& f) {
    // Both words get the same weight. The case looks for 窝, which is not in the starting list and
    // so can only come from this lookup of the first syllable.
    f.p().m_exact[u"wo"] = {rule_candidate(u"我", 1000), rule_candidate(u"窝", 1000)};
  };
  const Case cases[] = {
      {"particle tails", u"dehao", {rule_candidate(u"的好", 900), rule_candidate(u"得", 1, u"hao")}, none, u"得好", 0},
      {"no particle tails for a prefix-partial answer",
       u"dehao",
       {rule_candidate(u"的好", 900), rule_candidate(u"得", 1, u"hao")},
       prefix_fast,
       u"得好",
       -1},
      {"particle tails the prefix-partial decision asked for in debug mode",
       u"dehao",
       {rule_candidate(u"的好", 900), rule_candidate(u"得", 1, u"hao")},
       [](TkxDisplayFixture& f) {
         // Three things are combined: the prefix-partial flag, which alone suppresses the tails,
         // recorded debug routes, and a particle reason, here noted after another reason. The next
         // two cases each take one of the last two away, and the tail is gone again.
         f.e().last_lookup.m_last_lookup_prefix_partial_fast = true;
         f.e().last_lookup.m_last_lookup_debug_routes = true;
         f.e().last_lookup.note_short_prefix_reason(TkxShortPrefixReason::exact);
         f.e().last_lookup.note_short_prefix_reason(TkxShortPrefixReason::particle);
       },
       u"得好",
       0},
      {"none for that reason outside debug mode",
       u"dehao",
       {rule_candidate(u"的好", 900), rule_candidate(u"得", 1, u"hao")},
       [](TkxDisplayFixture& f) {
         f.e().last_lookup.m_last_lookup_prefix_partial_fast = true;
         f.e().last_lookup.note_short_prefix_reason(TkxShortPrefixReason::particle);
       },
       u"得好",
       -1},
      {"none for another reason",
       u"dehao",
       {rule_candidate(u"的好", 900), rule_candidate(u"得", 1, u"hao")},
       [](TkxDisplayFixture& f) {
         f.e().last_lookup.m_last_lookup_prefix_partial_fast = true;
         f.e().last_lookup.m_last_lookup_debug_routes = true;
         f.e().last_lookup.note_short_prefix_reason(TkxShortPrefixReason::notail);
       },
       u"得好",
       -1},
      {"first characters of a long key",
       u"womenjintianquma",
       {rule_candidate(u"我们今天去", 1, u"ma")},
       first_chars,
       u"窝",
       -2},
      {"no first characters for a prefix-partial answer",
       u"womenjintianquma",
       {rule_candidate(u"我们今天去", 1, u"ma")},
       [](TkxDisplayFixture& f) {
         // The same entries as in the first-characters case above, so the flag on the next line is
         // what keeps 窝 out.
         f.p().m_exact[u"wo"] = {rule_candidate(u"我", 1000), rule_candidate(u"窝", 1000)};
         f.e().last_lookup.m_last_lookup_prefix_partial_fast = true;
       },
       u"窝",
       -1},
      {"the open partial of the best sentence",
       u"womenjintianquma",
       {rule_candidate(u"我们金田区吗", 900), rule_candidate(u"我们今天去嘛", 50)},
       [](TkxDisplayFixture& f) { f.p().m_exact[u"jintianqu"] = {testing::weighted_rule(u"今天去", 100)}; },
       u"我们今天去",
       -2},
      {"yi and a measure word closed with the tail",
       u"womaiyigeba",
       {rule_candidate(u"我买一个", 100, u"ba"), rule_candidate(u"我买衣歌吧", 900)},
       none,
       u"我买一个吧",
       0},
      {"the contradicted full-length row goes",
       u"womaiyigeba",
       {rule_candidate(u"我买一个", 100, u"ba"), rule_candidate(u"我买衣歌吧", 900)},
       none,
       u"我买衣歌吧",
       -1},
      {"the fixed top pinned on the first page",
       u"zai",
       {rule_candidate(u"再", 900), rule_candidate(u"载", 850), rule_candidate(u"在", 800), rule_candidate(u"仔", 700),
        rule_candidate(u"宰", 600)},
       none,
       u"在",
       0},
      {"and not on a later one",
       u"zai",
       {rule_candidate(u"再", 900), rule_candidate(u"载", 850), rule_candidate(u"在", 800), rule_candidate(u"仔", 700),
        rule_candidate(u"宰", 600)},
       [](TkxDisplayFixture& f) { f.e().paging.m_page_index = 1; },
       u"在",
       2},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // Three rows a page split the five-row "zai" lists into two pages, so page index 1 in the last
    // case is a real page and is not clamped to 0.
    f.e().settings.m_config.candidate_page_size = 3;
    f.query(c.key, c.list);
    f.frame.page_size = 3;
    // The setup runs after the query and just before the assembly, so what it sets is not
    // overwritten by the query.
    c.setup(f);
    assemble_visible_page(f.e(), f.frame);
    const std::vector<std::u16string> texts = f.texts();
    const auto it = std::find(texts.begin(), texts.end(), c.text);
    if (c.at == -1) {
      EXPECT_EQ(it, texts.end()) << c.note;
    } else if (c.at == -2) {
      EXPECT_NE(it, texts.end()) << c.note;
      // Both checks are needed for "somewhere after the top": a missing text gives end(), which
      // also differs from begin() in a list that is not empty.
      EXPECT_NE(it, texts.begin()) << c.note;
    } else {
      // For "zai", 在 starts at index 2. On the first page it is pinned and moves to 0; on page 1
      // it stays at 2.
      EXPECT_EQ(it - texts.begin(), c.at) << c.note;
    }
  }
}

TEST(PageAssembly, TheModelPassesReorderTheFirstPage) {
  // A key mixing an initial and a full syllable: the provider's words go on
  // top, the character LM's pick first, and the changed page reaches the pool.
  testing::TkxPageModelFixture f;
  // No lookup runs here, so the composition, the looked-up key and its syllable count are set by
  // hand and must agree: "nhao" counts as two, the initial n and the syllable hao.
  f.e().composition.m_composition_text = u"nhao";
  f.e().last_lookup.m_last_lookup_key = u"nhao";
  f.e().last_lookup.m_last_lookup_syllable_count = 2;
  f.e().candidates.m_candidates = {rule_candidate(u"那", 900, u"hao"), rule_candidate(u"你", 800, u"hao")};
  // The weights give the dictionary's order as 你好, 拟好, 泥好, while the model below likes the last of
  // them best, so the two orders cannot be confused.
  f.provider->m_mixed_words[u"nhao"] = {rule_candidate(u"你好", 50), rule_candidate(u"拟好", 40),
                                        rule_candidate(u"泥好", 30)};
  auto lm = testing::make_fake_char_lm(testing::fclm_plain);
  // Log probabilities, so the value nearest to zero wins: -1 before -5 before -6 gives 泥好, 你好, 拟好.
  lm->logp_of = {{u"你好", -5.0f}, {u"拟好", -6.0f}, {u"泥好", -1.0f}};
  f.attach_lm(lm);
  f.e().settings.m_config.candidate_page_size = 9;
  TkxPageFrame frame;
  frame.page_size = 9;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  assemble_visible_page(f.e(), frame);
  // The range below takes three entries, so a shorter page must stop the test first. What follows
  // those three is left open.
  ASSERT_GE(frame.page.size(), 3u);
  const std::vector<std::u16string> texts = candidate_texts(frame.page);
  EXPECT_EQ(std::vector<std::u16string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::u16string>{u"泥好", u"你好", u"拟好"}));
  EXPECT_TRUE(frame.page_changed);
  EXPECT_EQ(candidate_texts(f.e().visible.m_visible_candidates_cache), candidate_texts(frame.page));
  // Without the model the dictionary's order stays.
  set_char_lm(f.e(), nullptr, true, true);
  // A new frame, so neither the changed flag nor the rows of the first page carry over into the
  // run without the model.
  TkxPageFrame plain;
  plain.page_size = 9;
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), plain);
  assemble_visible_page(f.e(), plain);
  ASSERT_GE(plain.page.size(), 3u);
  // 你好 has the highest dictionary weight, 50, so it leads once the model no longer lifts 泥好.
  EXPECT_EQ(plain.page[0].text, u"你好");
}

}  // namespace
}  // namespace kx
