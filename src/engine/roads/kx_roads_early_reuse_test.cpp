/*
 * Runs single rows of the lookup cascade against a fixture whose fake provider answers from maps
 * the tests fill, then reads what the row left in the engine state. A test fills the provider
 * first, calls set_up with the key, writes any previous-keystroke state after that, and runs one
 * row by its marker or by its function. A row that ends the lookup is recognised by its candidate
 * list and its timing text, and by its marker in the debug text when the fixture was built with
 * debug on. A row that declines has to leave the candidate list empty.
 */
#include "engine/roads/kx_roads_early_reuse.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/roads/testing/kx_cascade_row_runner.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::fake_candidate;
using testing::run_cascade_row;
using testing::TkxLookupFixture;

bool has(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }

TEST(LookupEarlyReuse, APredictedPrefixWordOfTheRightLengthEndsTheLookup) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList prefix;
    std::vector<std::u16string> expected;  // empty: the row does not fire
    TkxCandidateList exact = {};           // the store's exact words of the key
  } cases[] = {
      {"the strongest two-character word of a two-syllable key",
       u"nihao",
       {fake_candidate(u"你好", 800), fake_candidate(u"拟好", 850), fake_candidate(u"你好吗", 990),
        fake_candidate(u"你", 999)},
       {u"拟好"},
       {fake_candidate(u"你好", 800), fake_candidate(u"拟好", 850)}},
      {"a four-syllable key takes a three-character word",
       u"nihaomama",
       {fake_candidate(u"你好妈妈", 900), fake_candidate(u"你好吗", 500)},
       {u"你好吗"}},
      {"a partial entry is no complete word", u"nihao", {fake_candidate(u"你", 900, u"hao")}, {}},
      {"an apostrophe key never predicts", u"ni'hao", {fake_candidate(u"你好", 900)}, {}},
      {"five syllables are too many", u"nihaomamaya", {fake_candidate(u"你好", 900)}, {}},
  };
  for (const Case& c : cases) {
    // Both modes run because the debug text depends on the flag while the candidates and the
    // timing text do not.
    for (bool debug : {true, false}) {
      TkxLookupFixture f(debug);
      f.provider->m_prefix[normalize_lookup_key(c.key)] = c.prefix;
      if (!c.exact.empty()) f.provider->m_exact[normalize_lookup_key(c.key)] = c.exact;
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      const bool fired = run_cascade_row(ctx, "predictprefix").has_value();
      EXPECT_EQ(fired, !c.expected.empty()) << c.note;
      // A row that declines must leave no candidates behind, since the rows after it start from
      // the same list.
      if (!fired) {
        EXPECT_TRUE(f.e().candidates.m_candidates.empty()) << c.note;
        continue;
      }
      // The row's one word leads; the finisher may add partials after it.
      ASSERT_FALSE(f.e().candidates.m_candidates.empty()) << c.note;
      // In the first case 拟好 (850) beats 你好 (800), while 你好吗 (990) and 你 (999) weigh more but have
      // three and one characters instead of two. In the second case 你好吗 wins with 500 although
      // 你好妈妈 has 900, because four syllables ask for three characters here.
      EXPECT_EQ(f.e().candidates.m_candidates[0].text, c.expected[0]) << c.note;
      // An empty comment means the word stands for the whole key, with no letters left over.
      EXPECT_TRUE(f.e().candidates.m_candidates[0].comment.empty()) << c.note;
      const std::u16string& debug_text = f.e().last_lookup.m_last_lookup_debug_extra;
      // rfind with position 0 can match at the start alone, so this is a starts-with test; further
      // debug text may follow the flags.
      if (debug)
        EXPECT_EQ(
            debug_text.rfind(u"multi=1 seg=0 dangling=0 head_only=0 runtime=0 redup=0 predictprefix=1 allinit=0", 0),
            0u)
            << c.note << " " << u8(debug_text);
      else
        EXPECT_TRUE(debug_text.empty()) << c.note;
      EXPECT_TRUE(has(f.e().last_lookup.m_last_lookup_timing_info, u"perf=[lk=")) << c.note;
    }
  }
}

TEST(LookupEarlyReuse, AFourSyllableKeyKeepsTheExactWordOfItsHeadWithTheTailAsComment) {
  // nihaomae: the head nihaoma (3 syllables) has an exact three-character
  // word; the tail e stays as the comment and the word is fixed on top.
  TkxLookupFixture f(true);
  // Two entries are there to be passed over: 你好 has the highest weight (990) but two characters,
  // and 拟好吗 (800) carries the comment x, so it is no complete word. Of the two left, 700 beats
  // 650.
  f.provider->m_exact[u"nihaoma"] = {fake_candidate(u"你好吗", 700), fake_candidate(u"你好嘛", 650),
                                     fake_candidate(u"你好", 990), fake_candidate(u"拟好吗", 800, u"x")};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaomae");
  // ni hao ma e: the row splits the key as three syllables plus one, so the count is checked
  // before the row runs.
  ASSERT_EQ(ctx.syllable_count, 4);
  ASSERT_TRUE(run_cascade_row(ctx, "short3tailreuse"));
  const TkxEngineState& e = f.e();
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"你好吗");
  EXPECT_EQ(e.candidates.m_candidates[0].comment, u"e");
  // The word must be fixed as the visible top by this row itself, so the flag for a top that came
  // from the incremental prefix stays off.
  EXPECT_TRUE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_FALSE(e.visible.m_forced_visible_top_from_incremental_lm_prefix);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"你好吗");
  EXPECT_TRUE(
      has(e.last_lookup.m_last_lookup_debug_extra, u"runtime=0 redup=0 short3tailreuse=1 allinit=0 top=[你好吗"))
      << u8(e.last_lookup.m_last_lookup_debug_extra);

  // A user word gains 1000 over a base word; the first of equal weights wins.
  TkxLookupFixture user(true);
  TkxCandidate mine = fake_candidate(u"你好嘛", 100);
  mine.source = cs_user;
  // With the gain the user word counts 100 + 1000 = 1100. That beats 你好吗 at 1000 and ties with 拟好吗
  // at 1100, and the user word wins the tie because it is listed earlier.
  user.provider->m_exact[u"nihaoma"] = {fake_candidate(u"你好吗", 1000), mine, fake_candidate(u"拟好吗", 1100)};
  ASSERT_TRUE(run_cascade_row(user.set_up(u"nihaomae"), "short3tailreuse"));
  // The row fixes the user word on top (the list's covering partials are
  // ordered afterwards, base-dictionary heads first).
  EXPECT_EQ(user.e().visible.m_forced_visible_top_candidate.text, u"你好嘛");

  // Without a three-character word of the head the row gives up.
  TkxLookupFixture none(true);
  none.provider->m_exact[u"nihaoma"] = {fake_candidate(u"你好", 990)};
  EXPECT_FALSE(run_cascade_row(none.set_up(u"nihaomae"), "short3tailreuse"));
  EXPECT_TRUE(none.e().candidates.m_candidates.empty());
}

TEST(LookupEarlyReuse, RowsThatOnlyPrepareStateNeverEndTheLookup) {
  TkxLookupFixture f(true);
  // The key is marked as typed step by step, but no previous key, previous candidates or provider
  // entries are given, so the rows have nothing to build from.
  f.e().composition.m_composition_built_incrementally = true;
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanchipingguo");
  EXPECT_FALSE(row_incremental_prefix_top(ctx));
  EXPECT_FALSE(f.e().visible.m_has_forced_visible_top_candidate);
  EXPECT_FALSE(row_long_tail_partial_reuse(ctx).has_value());
  EXPECT_FALSE(row_pronoun_connector_early(ctx).has_value());
  EXPECT_FALSE(row_pronoun_connector_predictive(ctx).has_value());
  EXPECT_FALSE(row_pronoun_connector_tail(ctx).has_value());
  // Rows that end a lookup leave a timing text starting with perf=, so an empty one shows that no
  // finisher ran.
  EXPECT_TRUE(f.e().last_lookup.m_last_lookup_timing_info.empty());
}

// The reuse rows of long incremental keys: each ends the lookup with the
// candidate its pass builds from the previous keystroke, alone on top.
TEST(LookupEarlyReuse, TheIncrementalReuseRowsEndTheLookupWithTheirCandidate) {
  struct Case {
    const char* marker;
    const char* row;
    std::u16string previous_key;
    TkxCandidateList previous;
    std::u16string key;
    std::u16string top;
  };
  // In each case the previous candidate's comment holds the letters still open, and the new key
  // completes them. The open y becomes yi and adds 一, do becomes dongbian and adds 东边, and me
  // becomes men and adds 门.
  const Case cases[] = {
      {"incrementalsingletailfast=1",
       "incrementalsingletailfast",
       u"womenyiqiquy",
       {fake_candidate(u"我们一起去", 800, u"y")},
       u"womenyiqiquyi",
       u"我们一起去一"},
      {"directionalpreviousfast=1",
       "directionalpreviousfast",
       u"womenxuexiaodo",
       {fake_candidate(u"我们学校", 800, u"do")},
       u"womenxuexiaodongbian",
       u"我们学校东边"},
      {"incrementaltailfast=1",
       "incrementaltailfast",
       u"woaibeijingtiananme",
       {fake_candidate(u"我爱北京天安", 700, u"me")},
       u"woaibeijingtiananmen",
       u"我爱北京天安门"},
  };
  for (const Case& c : cases) {
    for (bool debug : {false, true}) {
      TkxLookupFixture f(debug);
      // The three words are stored for all the cases, so a row has to pick the right one by its
      // key and not because it is the lone entry.
      f.provider->m_exact[u"dongbian"] = {fake_candidate(u"东边", 500)};
      f.provider->m_exact[u"xuexiao"] = {fake_candidate(u"学校", 900)};
      f.provider->m_exact[u"tiananmen"] = {fake_candidate(u"天安门", 900)};
      f.e().composition.m_composition_built_incrementally = true;
      TkxCandidateBuildContext& ctx = f.set_up(c.key);
      // The previous keystroke lives in the context that set_up returns, so it can be written no
      // earlier than here.
      ctx.previous_lookup_key = c.previous_key;
      ctx.previous_candidates = c.previous;
      ASSERT_TRUE(run_cascade_row(ctx, c.row)) << c.marker;
      const TkxEngineState& e = f.e();
      ASSERT_FALSE(e.candidates.m_candidates.empty()) << c.marker;
      EXPECT_EQ(e.candidates.m_candidates[0].text, c.top) << c.marker;
      EXPECT_TRUE(has(e.last_lookup.m_last_lookup_timing_info, u"perf=[lk=")) << c.marker;
      // Comparing with debug checks both directions: the marker must be present with debug on and
      // absent with it off.
      EXPECT_EQ(has(e.last_lookup.m_last_lookup_debug_extra, u16(c.marker)), debug) << c.marker;
    }
  }
}

TEST(LookupEarlyReuse, TheSingleTailRowLeavesNothingForTheNextKeystrokeToExtend) {
  TkxLookupFixture f(false);
  f.e().composition.m_composition_built_incrementally = true;
  TkxCandidateBuildContext& ctx = f.set_up(u"womenyiqiquyi");
  ctx.previous_lookup_key = u"womenyiqiquy";
  ctx.previous_candidates = {fake_candidate(u"我们一起去", 800, u"y")};
  ASSERT_TRUE(run_cascade_row(ctx, "incrementalsingletailfast"));
  // The flag and both ranked texts are checked together, because a leftover ranked key or path
  // could still be extended by the next keystroke even with the flag off.
  EXPECT_FALSE(f.e().last_lookup.m_last_candidates_incrementally_reusable);
  EXPECT_TRUE(f.e().last_lookup.m_last_ranked_query_key.empty());
  EXPECT_TRUE(f.e().last_lookup.m_last_ranked_top_path.empty());
}

TEST(LookupEarlyReuse, TheStableTailRowKeepsTheRankedHead) {
  TkxLookupFixture f(true);
  auto& exact = f.provider->m_exact;
  // Each word is stored under the plain and the apostrophe spelling, so a lookup by either one
  // finds it.
  exact[u"women"] = exact[u"wo'men"] = {fake_candidate(u"我们", 900)};
  exact[u"beijing"] = exact[u"bei'jing"] = {fake_candidate(u"北京", 900)};
  // The supported four-syllable tail word the row asks for.
  exact[u"qubeijinghua"] = {fake_candidate(u"去北京华", 600)};
  // A reading is entered as the syllable, a bar and the character; it lets qu stand for 去 between
  // the two words.
  f.provider->m_char_readings.insert(u"qu|去");
  f.e().composition.m_composition_built_incrementally = true;
  TkxCandidateBuildContext& ctx = f.set_up(u"womenqubeijinghua");
  // The ranked key and path are those of the previous keystroke, the new key without hua. The path
  // separates its words with the character \x03; the escape ends there because the Chinese
  // character after it is no hex digit.
  f.e().last_lookup.m_last_ranked_query_key = u"womenqubeijing";
  f.e().last_lookup.m_last_ranked_top_path = u"我们\x03去\x03北京";
  ASSERT_TRUE(run_cascade_row(ctx, "stabletailfast"));
  ASSERT_FALSE(f.e().candidates.m_candidates.empty());
  // 我们 is kept from the ranked path, and the four-syllable word 去北京华 replaces 去 and 北京 as the
  // tail.
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"我们去北京华");
  EXPECT_TRUE(has(f.e().last_lookup.m_last_lookup_debug_extra, u"stabletailfast=1"));
}

}  // namespace
}  // namespace kx
