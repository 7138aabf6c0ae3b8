/*
 * Runs the display stages over small hand-made dictionaries and checks what they do to the
 * candidate list. Each test fills the fixture's dictionary and base entries, sets the query's
 * candidates, then calls run_display_stages, which works on the engine's list and records its
 * progress in the page frame. The returned name is the stage where the run ended: "repair", the
 * last row, means the whole table ran, while "early" or "shortexact" means the later rows were not
 * reached.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/roads/kx_roads_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ranking/testing/kx_ranking_fixture.h"
#include "engine/roads/kx_roads_page_assembly.h"

namespace kx {
namespace {

using testing::rule_candidate;
using testing::TkxDisplayFixture;
using testing::weighted_rule;

std::vector<std::string> trace_of(const TkxPageFrame& frame) {
  return std::vector<std::string>(frame.trace.begin(), frame.trace.end());
}

// Pins the table's order, so adding, renaming or moving a stage means changing this list and the
// full trace expected in the next test.
TEST(DisplayRoad, TheTableReadsInTheOrderTheStagesRun) {
  std::size_t count = 0;
  const TkxDisplayRow* rows = display_rows(count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.emplace_back(rows[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"prepare", "early", "first", "empty", "clamp", "single", "shortexact",
                                             "reject", "predictprefix", "partial", "short123", "repair"}));
}

TEST(DisplayRoad, AShortQueryIsRankedAndPrunedOnTheShortExactRoute) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 700), weighted_rule(u"试验", 600)};
  f.base(u"shiyan", {u"实验"});
  // The penalty is keyed by pinyin and text together, so it applies to 试验 as a reading of shiyan.
  f.p().m_penalties[testing::join_key({u"shiyan", u"试验"})] = 1;
  f.p().m_exact[u"shi"] = {rule_candidate(u"是", 1)};
  // The third argument is the comment, the pinyin still open: 是 with yan covers only shi, while 湿烟
  // without one covers the whole key.
  f.query(u"shiyan",
          {rule_candidate(u"湿烟", 900), rule_candidate(u"是", 5, u"yan"), rule_candidate(u"试", 1, u"yan")});
  EXPECT_EQ(run_display_stages(f.e(), f.frame), std::string("repair"));
  EXPECT_TRUE(f.frame.short_exact);
  // 试验 is penalised and no base entry; the stray sentence has no evidence.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"实验", u"是", u"试"}));
  EXPECT_EQ(trace_of(f.frame),
            (std::vector<std::string>{"prepare", "early", "first", "empty", "clamp", "single", "shortexact", "reject",
                                      "predictprefix", "partial", "short123", "repair"}));
}

TEST(DisplayRoad, TheTopIsNotedBeforeTheShortExactRankingAndAppendsFollowIt) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 700)};
  f.base(u"shiyan", {u"实验"});
  f.p().m_lookup[u"shi"] = {rule_candidate(u"是", 9), rule_candidate(u"事", 8)};
  f.query(u"shiyan", {rule_candidate(u"实验", 900), rule_candidate(u"是", 5, u"yan")},
          {testing::seg_path({u"实", u"验"})});
  EXPECT_EQ(run_display_stages(f.e(), f.frame), std::string("repair"));
  EXPECT_TRUE(f.frame.has_noted_top);
  EXPECT_EQ(f.frame.noted_top_candidate.text, u"实验");
  // The first syllable's characters are offered open on the rest, once each.
  std::size_t open_rows = 0;
  // 是 arrives from both the query and the shi lookup, and 事 from the lookup alone, so three offers
  // must merge into two rows.
  for (const TkxCandidate& c : f.e().candidates.m_candidates) open_rows += c.comment == u"yan" ? 1 : 0;
  EXPECT_EQ(open_rows, 2u);
  EXPECT_NE(testing::find_candidate(f.e().candidates.m_candidates, u"事"), nullptr);
}

TEST(DisplayRoad, AQueryTheRankingDeclinesKeepsItsList) {
  TkxDisplayFixture f(false);
  f.query(u"woxihuanchifanshuijiao", {rule_candidate(u"我喜欢吃饭睡觉", 900), rule_candidate(u"我", 1, u"xihuan")});
  // Ending at "shortexact" means the reject, partial and repair stages never touch this list.
  EXPECT_EQ(run_display_stages(f.e(), f.frame), std::string("shortexact"));
  EXPECT_FALSE(f.frame.short_exact);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我喜欢吃饭睡觉", u"我"}));
}

TEST(DisplayRoad, EarlyRoutesLeaveTheLookupsList) {
  struct Case {
    const char* note;
    std::u16string key;
    void (*setup)(TkxEngineState&);
  };
  const Case cases[] = {
      {"literal user words", u"shiyan",
       [](TkxEngineState& e) { e.last_lookup.m_last_lookup_literal_user_fast = true; }},
      {"all initials", u"sy", [](TkxEngineState& e) { e.last_lookup.m_last_lookup_all_initial_fast = true; }},
      {"a repeated initial", u"ddd", [](TkxEngineState&) {}},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps a flag set by one setup from reaching the next.
    TkxDisplayFixture f(false);
    f.p().m_exact[c.key] = {weighted_rule(u"实验", 700)};
    f.base(c.key, {u"实验"});
    f.query(c.key, {rule_candidate(u"湿烟", 900)});
    c.setup(f.e());
    EXPECT_EQ(run_display_stages(f.e(), f.frame), std::string("early")) << c.note;
    // 实验 is an exact and base entry here, yet it is not added, because the run ends before the
    // ranking stages.
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"湿烟"})) << c.note;
  }
}

// The stages run on the list before page assembly cuts its window (the
// retrieval driver's routes will run them there).
TEST(DisplayRoad, TheStagesRunBeforePageAssemblyRankThePage) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"dele"] = {};
  f.query(u"dele", {rule_candidate(u"得了", 900)});
  TkxPageFrame frame;
  frame.page_size = 5;
  // This test uses its own frame, so the query must be prepared on it before the stages run, and
  // the page is cut last.
  prepare_display_query(TkxPassReach(f.e()).ranking_services(), frame);
  run_display_stages(f.e(), frame);
  assemble_visible_page(f.e(), frame);
  // One row shows that 的了 replaced 得了 instead of joining it.
  ASSERT_EQ(frame.page.size(), 1u);
  EXPECT_EQ(frame.page.front().text, u"的了");
}

}  // namespace
}  // namespace kx
