/*
 * Checks the window repair of the top sentence and its two helpers against a scripted dictionary.
 * A test puts exact rows, base entries and, where needed, general lookup rows or choice bonuses on
 * the fixture's provider, then lets set_up make the context for a key, and runs the repair on a
 * short hand-written list or calls a helper directly. The outcome is read from the list, the
 * scores, the segment paths and the debug notes. Several expected numbers sit right at a limit, so
 * a changed bonus or threshold shows up here.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/repairs/kx_repairs_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_weather_rows.h"

namespace kx {
namespace {

using testing::same_candidate_rows;
using testing::TkxLookupFixture;

using testing::k_six;

// Three two-character words that together spell the repaired sentence of the k_six tests. Only 今天
// can become a base entry; with jintian_base false it falls under the cap for texts that are
// neither base nor user entries.
void load_window_rows(TkxLookupFixture& f, std::int32_t jintian_weight = 800, bool jintian_base = true) {
  f.provider->m_exact[u"jintian"] = {fake_candidate(u"今天", jintian_weight)};
  f.provider->m_exact[u"tianqi"] = {fake_candidate(u"天气", 900)};
  f.provider->m_exact[u"henhao"] = {fake_candidate(u"很好", 700)};
  if (jintian_base) f.provider->m_base_entries.insert(join_key({u"jintian", u"今天"}));
}

// Only the first window differs from its exact entry, so one replacement is expected. The note
// shows the repair's own score, 1120 + 1536 = 2656; the row adds the old top's 1000 and the 52000
// and ends at 55656.
TEST(ExactWindowRepair, AWindowWithAClearlyBetterWordIsRepairedAndPlacedFirst) {
  TkxLookupFixture f(true);
  load_window_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_six);
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {rule_candidate(u"金田天气很好", 1000), rule_candidate(u"今天", 900, u"tianqihenhao")};
  // One path per row, so that the insertion at the front has something to shift; if the paths
  // stayed put, p0 would belong to the repaired row.
  e.segment_paths.m_candidate_segment_paths = {u"p0", u"p1"};
  apply_exact_window_repair(ctx, e.candidates.m_candidates);
  const TkxCandidateList& list = e.candidates.m_candidates;
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"今天天气很好", u"金田天气很好", u"今天"}));
  // 今天 is a base entry of weight 800: 800 + 320 for the first position,
  // plus 768 x 2 for the window; 52000 above the old top.
  EXPECT_EQ(list.front().score, 1000 + 1120 + 1536 + 52000);
  EXPECT_TRUE(list.front().has_dict_weight);
  EXPECT_EQ(list.front().dict_weight, list.front().score);
  EXPECT_EQ(list.front().source, cs_rule);
  EXPECT_NE(f.full_path_notes().find(u" exactrepair=[text=今天天气很好 score=2656]"), std::u16string::npos)
      << u8(f.full_path_notes());
  // The path names three words although only the first window was replaced: it has to cover the
  // whole sentence.
  const std::u16string path = seg_path({u"今天", u"天气", u"很好"});
  EXPECT_EQ(get_candidate_segment_path(e, list.front(), -1), path);
  // The per-row paths stay parallel to the rows.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{path, u"p0", u"p1"}));
}

// The repaired text is already the third row, with score 10. The list must stay at three rows,
// since a plain insertion would show the text twice, and the new score counts from the old top's
// 1000, not from the 10.
TEST(ExactWindowRepair, ARepairThatSpellsALowerEntryMovesThatEntry) {
  TkxLookupFixture f(false);
  load_window_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_six);
  TkxCandidateList list = {rule_candidate(u"金田天气很好", 1000), rule_candidate(u"近天天气很好", 700),
                           rule_candidate(u"今天天气很好", 10)};
  apply_exact_window_repair(ctx, list);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"今天天气很好", u"金田天气很好", u"近天天气很好"}));
  EXPECT_EQ(list.front().score, 1000 + 2656 + 52000);
}

// The weight case is the close one: 100 lies under the cap of 400 for a two-character word, so 今天
// gets 100 + 320 = 420, short of the 520 it needs because 金田 is no entry here. The other cases
// have a key or a list that the repair does not take up.
TEST(ExactWindowRepair, NothingHappensWithoutAQualifyingTopOrAnAcceptedRepair) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
    std::int32_t jintian_weight;
    bool jintian_base;
  };
  const Case cases[] = {
      {"four syllables", u"jintiantianqi", {rule_candidate(u"金田天气", 1000)}, 800, true},
      {"a partial top", k_six, {rule_candidate(u"金田天气", 1000, u"henhao")}, 800, true},
      {"a top of the wrong length", k_six, {rule_candidate(u"金田天气很", 1000)}, 800, true},
      {"a non-base word of weight 100 scores 420 and is not accepted",
       k_six,
       {rule_candidate(u"金田天气很好", 1000)},
       100,
       false},
      {"an empty list", k_six, {}, 800, true},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    load_window_rows(f, c.jintian_weight, c.jintian_base);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidateList list = c.incoming;
    apply_exact_window_repair(ctx, list);
    EXPECT_TRUE(same_candidate_rows(list, c.incoming)) << c.note;
    EXPECT_EQ(f.full_path_notes().find(u"exactrepair"), std::u16string::npos) << c.note;
  }
}

// The cases come in pairs that differ in one thing, so the guard alone decides: 在 or 仔 before 今天,
// 我们 or 窝们 at the start of a window ending in de, and a weight of 19679 or 19680. The last two
// gain 320 for the first position, which gives 19999 and 20000, one on each side of the limit.
TEST(ExactWindowRepair, GuardsRefuseReplacementsThatBreakWhatTheTopGetsRight) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string top;
    std::vector<std::pair<std::u16string, TkxCandidateList>> exact;
    std::vector<std::u16string> base;  // pinyin|text
    std::u16string expected_top;
  };
  const Case cases[] = {
      {"a window starting with 在 before a strong word refuses the replacement",
       u"zaijintiantianqi",
       u"在今天天气",
       {{u"zaijin", {fake_candidate(u"再进", 5000)}},
        {u"jintian", {fake_candidate(u"今天", 800)}},
        {u"tianqi", {fake_candidate(u"天气", 900)}}},
       {u"zaijin|再进"},
       u"在今天天气"},
      {"the same window without the function character is repaired",
       u"zaijintiantianqi",
       u"仔今天天气",
       {{u"zaijin", {fake_candidate(u"再进", 5000)}},
        {u"jintian", {fake_candidate(u"今天", 800)}},
        {u"tianqi", {fake_candidate(u"天气", 900)}}},
       {u"zaijin|再进"},
       u"再进天天气"},
      {"a window ending in de may keep its first two characters",
       u"womendejiating",
       u"我们得家庭",
       {{u"womende", {fake_candidate(u"我们的", 3000)}}, {u"jiating", {fake_candidate(u"家庭", 900)}}},
       {u"womende|我们的"},
       u"我们的家庭"},
      {"a window ending in de may not change its first two characters",
       u"womendejiating",
       u"窝们得家庭",
       {{u"womende", {fake_candidate(u"我们的", 3000)}}, {u"jiating", {fake_candidate(u"家庭", 900)}}},
       {u"womende|我们的"},
       u"窝们得家庭"},
      {"two strong current words refuse a replacement scored 19999",
       u"jintiantianqihao",
       u"今天天气好",
       {{u"jintiantianqi", {fake_candidate(u"金田添起", 19679)}},
        {u"jintian", {fake_candidate(u"今天", 520)}},
        {u"tianqi", {fake_candidate(u"天气", 520)}}},
       {u"jintiantianqi|金田添起"},
       u"今天天气好"},
      {"and allow one scored 20000",
       u"jintiantianqihao",
       u"今天天气好",
       {{u"jintiantianqi", {fake_candidate(u"金田添起", 19680)}},
        {u"jintian", {fake_candidate(u"今天", 520)}},
        {u"tianqi", {fake_candidate(u"天气", 520)}}},
       {u"jintiantianqi|金田添起"},
       u"金田添起好"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    for (const auto& [key, rows] : c.exact) f.provider->m_exact[key] = rows;
    for (const std::u16string& b : c.base) f.provider->m_base_entries.insert(b);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidateList list = {rule_candidate(c.top, 1000)};
    apply_exact_window_repair(ctx, list);
    ASSERT_FALSE(list.empty()) << c.note;
    EXPECT_EQ(list.front().text, c.expected_top) << c.note;
    // An accepted repair keeps the old top as the second row; a refused one leaves the single row.
    EXPECT_EQ(list.size(), c.expected_top == c.top ? 1u : 2u) << c.note;
  }
}

TEST(ExactWindowSearch, ScoresAndAcceptance) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"jintian"] = {fake_candidate(u"金田", 5000), fake_candidate(u"今天", 900)};
  f.provider->m_base_entries.insert(join_key({u"jintian", u"今天"}));
  TkxCandidateBuildContext& ctx = f.set_up(k_six);
  std::u16string best;
  std::int32_t best_score = -1, current_score = -1;
  // 金田 is neither base nor user: capped at 80 x 2 + 240 = 400, plus 320 at
  // index 0; 今天 keeps 900, plus 320 - 32 at index 1.
  ASSERT_TRUE(search_exact_window(ctx, u"jintian", 2, u"今天", 0, best, best_score, current_score));
  EXPECT_EQ(best, u"今天");
  EXPECT_EQ(best_score, 1188);
  // The current text's own score leaves out the position bonus: 900 here, against 900 + 288 = 1188
  // as the best entry.
  EXPECT_EQ(current_score, 900);
  // A replacement against a current text of score 500 needs 680.
  EXPECT_FALSE(accepts_window_replacement(ctx, u"今天", 679, u"金田", 500));
  EXPECT_TRUE(accepts_window_replacement(ctx, u"今天", 680, u"金田", 500));
  // Against a current text that is no entry: 520 for 2 characters, 220 for 4.
  EXPECT_FALSE(accepts_window_replacement(ctx, u"今天", 519, u"金田", std::numeric_limits<std::int32_t>::min()));
  EXPECT_TRUE(accepts_window_replacement(ctx, u"今天", 520, u"金田", std::numeric_limits<std::int32_t>::min()));
  EXPECT_TRUE(accepts_window_replacement(ctx, u"今天天气", 220, u"金田天气", std::numeric_limits<std::int32_t>::min()));
  // A single character is refused however high it scores, and so is a text equal to the current
  // one.
  EXPECT_FALSE(accepts_window_replacement(ctx, u"今", 5000, u"金", std::numeric_limits<std::int32_t>::min()));
  EXPECT_FALSE(accepts_window_replacement(ctx, u"今天", 5000, u"今天", std::numeric_limits<std::int32_t>::min()));
  // The variables still hold the results of the first search, so this also shows that
  // current_score is reset, from 900 to the lowest Integer, when the window has no rows.
  EXPECT_FALSE(search_exact_window(ctx, u"henhao", 2, u"很好", 4, best, best_score, current_score));
  EXPECT_EQ(current_score, std::numeric_limits<std::int32_t>::min());
}

// By weight and position alone 金田 would win clearly, 5000 + 320 against at most 900 + 288. The
// general lookup's first word 今天 wins all the same, until the user has chosen 金田 for this key.
TEST(ExactWindowSearch, TheGeneralTopWordIsKeptAgainstWordsWithoutLearnedChoice) {
  for (const bool learned : {false, true}) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"jintian"] = {fake_candidate(u"金田", 5000), fake_candidate(u"今天", 900)};
    f.provider->m_base_entries.insert(join_key({u"jintian", u"金田"}));
    f.provider->m_lookup[u"jintian"] = {fake_candidate(u"今天", 900)};
    // A bonus of 10 is tiny beside these weights; that a choice was learned at all is what turns
    // the result.
    if (learned) f.provider->m_query_choice_bonus[join_key({u"jintian", u"金田"})] = 10;
    TkxCandidateBuildContext& ctx = f.set_up(k_six);
    std::u16string best;
    std::int32_t best_score = 0, current_score = 0;
    ASSERT_TRUE(search_exact_window(ctx, u"jintian", 2, u"今天", 0, best, best_score, current_score));
    EXPECT_EQ(best, learned ? u"金田" : u"今天") << learned;
  }
}

}  // namespace
}  // namespace kx
