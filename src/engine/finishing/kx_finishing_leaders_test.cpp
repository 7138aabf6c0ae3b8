/*
 * Checks how the exact leader of a key is picked, promoted and weighed against the current top,
 * along with the scoring helpers behind those decisions. The tests are table-driven: each case
 * builds a new TkxLookupFixture, fills the provider's maps where needed, calls set_up with the key
 * to get the build context and runs one function on it, so nothing carries over between cases.
 * Facts about one text are stored under "key|text". Segment paths are written after set_up, into
 * the engine reached through fixture.e().
 */
#include "engine/finishing/kx_finishing_leaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

TEST(FinishingLeaders, PickSkipsPenalisedUserWordsAndWeakEntriesBesideAConstructedText) {
  // An empty leader doubles as the expected return value: pick_exact_leader must then return
  // false. The weights leave the outcome to a single rule, as when 你好 at 5000 loses to 拟好 at 800
  // because of its penalty alone.
  struct Case {
    const char* note;
    TkxCandidateList exact;
    std::vector<std::u16string> penalised;  // texts with a penalty for nihao
    std::vector<std::u16string> base;       // base entries of nihao
    std::u16string constructed;
    std::u16string leader;  // empty: none
  };
  const std::vector<Case> cases = {
      {"a penalised user word is never the leader",
       {user_candidate(u"你好", 5000), fake_candidate(u"拟好", 800)},
       {u"你好"},
       {},
       u"",
       u"拟好"},
      {"a penalised base entry can be",
       {fake_candidate(u"你好", 5000), fake_candidate(u"拟好", 800)},
       {u"你好"},
       {u"你好"},
       u"",
       u"你好"},
      {"a penalised entry that is no base entry is skipped",
       {fake_candidate(u"你好", 5000), fake_candidate(u"拟好", 800)},
       {u"你好"},
       {},
       u"",
       u"拟好"},
      {"beside a constructed text an entry of weight 300 is not considered",
       {fake_candidate(u"拟好", 300)},
       {},
       {},
       u"你好",
       u""},
      {"weight 301 is", {fake_candidate(u"拟好", 301)}, {}, {}, u"你好", u"拟好"},
      {"partial, short and unweighted rule entries never lead",
       {fake_candidate(u"你好", 900, u"x"), fake_candidate(u"你", 900), rule_candidate(u"拟好", 900)},
       {},
       {},
       u"",
       u""},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    fixture.provider->m_exact[u"nihao"] = c.exact;
    // A penalty of 1 is enough to shut out a user word of weight 5000, so these cases turn on a
    // penalty being present and not on its size.
    for (const std::u16string& t : c.penalised) fixture.provider->m_penalties[u"nihao|" + t] = 1;
    for (const std::u16string& t : c.base) fixture.provider->m_base_entries.insert(u"nihao|" + t);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
    TkxFinalPipelineFrame frame;
    frame.constructed_text = c.constructed;
    TkxCandidate leader;
    std::u16string text;
    EXPECT_EQ(pick_exact_leader(ctx, frame, leader, text), !c.leader.empty()) << c.note;
    // Compared in the cases without a leader too: text must then be empty, so an entry that was
    // considered and turned down may not leave its text behind.
    EXPECT_EQ(text, c.leader) << c.note;
    if (!c.leader.empty()) {
      EXPECT_TRUE(leader.comment.empty()) << c.note;
    }
  }
}

TEST(FinishingLeaders, PromotionMovesACompleteLeaderAndInsertsOverAPartialOne) {
  // 你好 is the single exact entry, so it is the leader in each case whatever the list holds. The
  // list's own copies carry 10 instead of 900 and so differ from the dictionary row.
  const testing::TkxProviderRows rows{.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}};
  const std::vector<testing::TkxPassCase> cases = {
      {"a leader already first leaves the list as it is",
       u"nihao",
       rows,
       {fake_candidate(u"你好", 10), rule_candidate(u"拟好", 5)},
       {u"你好", u"拟好"}},
      {"a complete leader further down moves up with its own values",
       u"nihao",
       rows,
       {rule_candidate(u"拟好", 5), fake_candidate(u"你好", 10)},
       {u"你好", u"拟好"}},
      {"the same text as a partial is not moved: the leader is inserted",
       u"nihao",
       rows,
       {rule_candidate(u"拟好", 5), fake_candidate(u"你好", 10, u"x")},
       {u"你好", u"拟好", u"你好"}},
      {"an empty list ends with the leader", u"nihao", rows, {}, {u"你好"}},
  };
  for (const testing::TkxPassCase& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxFinalPipelineFrame frame;
    // Seeded with a wrong value so that the check after the pass also catches a leader_text that
    // was not rewritten, which matters most in the first case, where the list itself stays as it
    // is.
    frame.leader_text = u"stale";
    EXPECT_EQ(testing::run_pass_case(fixture, c,
                                     [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
                                       promote_exact_leader(ctx, frame, list);
                                     }),
              c.expected)
        << c.note;
    EXPECT_EQ(frame.leader_text, u"你好") << c.note;
  }
  // With no leader the leader text is emptied.
  TkxLookupFixture fixture(/*debug_mode=*/false);
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
  TkxFinalPipelineFrame frame;
  frame.leader_text = u"stale";
  TkxCandidateList list{rule_candidate(u"拟好", 5)};
  // This fixture has no exact rows for nihao, so no leader can be found although the list is not
  // empty.
  promote_exact_leader(ctx, frame, list);
  EXPECT_TRUE(frame.leader_text.empty());
}

TEST(FinishingLeaders, CurrentTopStaysByTheLeaderBaseAndTheNumeralMeasurePath) {
  // The pairs sit on both sides of a limit: against a leader of 699 a base top of 700 stays and
  // one of 699 goes, while a leader of 700 displaces even a top of 90000 that has no strong path.
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidate top;
    bool top_is_base;
    std::u16string top_path;  // recorded segment path of the top, empty: none
    TkxCandidate leader;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"a base-entry top of strength 700 keeps the slot against a leader base of 699", u"nihao",
       fake_candidate(u"你好", 700), true, u"", fake_candidate(u"拟好", 699), true},
      {"at strength 699 it gives way", u"nihao", fake_candidate(u"你好", 699), true, u"", fake_candidate(u"拟好", 699),
       false},
      {"a leader base of 700 takes the slot from a top without a strong path", u"nihao", fake_candidate(u"你好", 90000),
       true, u"", fake_candidate(u"拟好", 700), false},
      {"a weighted leader beats an unweighted top", u"nihao", rule_candidate(u"你好", 90000), true, u"",
       fake_candidate(u"拟好", 10), false},
      {"a short non-base top stays as numeral plus measure word when stronger", u"sange", fake_candidate(u"三个", 800),
       false, u"三\u0003个", fake_candidate(u"伞哥", 700), true},
      {"but not when weaker", u"sange", fake_candidate(u"三个", 600), false, u"三\u0003个",
       fake_candidate(u"伞哥", 700), false},
      {"any other short non-base top gives way", u"sange", fake_candidate(u"散歌", 800), false, u"散\u0003歌",
       fake_candidate(u"伞哥", 700), false},
      {"a top shorter than the key never stays", u"nihao", fake_candidate(u"你", 90000), true, u"",
       fake_candidate(u"拟好", 10), false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    if (c.top_is_base) fixture.provider->m_base_entries.insert(c.key + u"|" + c.top.text);
    TkxCandidateBuildContext& ctx = fixture.set_up(c.key);
    if (!c.top_path.empty())
      fixture.e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.top.text, u"")] = c.top_path;
    // The list holds the top alone and the leader is passed in directly. No exact rows are loaded,
    // so the result comes from the two candidates, the base entry and the recorded path.
    EXPECT_EQ(keeps_current_top(ctx, {c.top}, c.leader), c.keeps) << c.note;
  }
}

TEST(FinishingLeaders, SubWordSupportRewardsStrongestWindowsAndPunishesStrongMisses) {
  struct Case {
    const char* note;
    std::int32_t word_weight;  // of 你好 for nihao
    std::u16string text;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"the strongest word of its window earns 1200", 50, u"你好吗", 1200},
      {"a two-syllable miss against a best weight of 11999 costs nothing", 11999, u"拟好吗", 0},
      {"against 12000 it costs 1600", 12000, u"拟好吗", -1600},
      {"a text of the wrong length gets nothing", 12000, u"拟好", 0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    // The row belongs to nihao while the context key is nihaoma, so the support has to come from
    // the two-syllable window inside the key. 拟好吗 misses that window, which is free at a best
    // weight of 11999 and costs 1600 from 12000.
    fixture.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", c.word_weight)};
    TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoma");
    EXPECT_EQ(sub_word_support(ctx, c.text), c.expected) << c.note;
  }
}

TEST(FinishingLeaders, NumeralMeasurePathsAndLearnedStrength) {
  struct Case {
    std::u16string path;
    bool numeral_measure;
  };
  // 第 may share a segment with the numeral or stand alone before numeral and measure word. The
  // path needs exactly two segments here: 三个 without a separator fails, and so does a third
  // segment. 天 is not accepted as a measure word.
  const std::vector<Case> cases = {
      {u"三\u0003个", true},  {u"第三\u0003章", true}, {u"第\u0003三个", true},        {u"第\u0003三天", false},
      {u"三\u0003天", false}, {u"三个", false},        {u"三\u0003个\u0003人", false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fixture(/*debug_mode=*/false);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"sange");
    // The text has nothing to do with numerals, so a true result can come from the recorded path
    // alone.
    const TkxCandidate cand = fake_candidate(u"候选", 10);
    fixture.e().segment_paths.m_current_segment_path_map[segment_path_map_key(cand.text, u"")] = c.path;
    EXPECT_EQ(is_numeral_measure_path(ctx, cand), c.numeral_measure);
  }
  TkxLookupFixture fixture(/*debug_mode=*/false);
  fixture.provider->m_query_choice_bonus[u"nihao|你好"] = 10;
  fixture.provider->m_latest_choice[u"nihao"] = u"你好";
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihao");
  // Latest session-or-stored choice, the stored choice, the bonus.
  EXPECT_EQ(learned_choice_strength(ctx, u"你好"), 200000 + 200000 + 10 * 20 + 50000);
  // Strength belongs to a text and not to the key: another text of the same key gains nothing from
  // the choice.
  EXPECT_EQ(learned_choice_strength(ctx, u"拟好"), 0);
}

}  // namespace
}  // namespace kx
