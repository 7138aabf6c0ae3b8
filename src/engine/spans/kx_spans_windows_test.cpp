/*
 * Runs the window promotion passes on short hand-written candidate lists over the weather rows and
 * checks which text ends on top. Most cases go through run_window_cases, which builds a fresh
 * lookup, runs one pass and compares the texts, the debug note and, where nothing should move, the
 * rows themselves. The repair and assembly passes can add a row, so their tests also check the
 * score and fields of the new one.
 */
#include "engine/spans/kx_spans_windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_weather_rows.h"

namespace kx {
namespace {

using testing::load_weather_rows;
using testing::same_candidate_rows;
using testing::TkxLookupFixture;

using testing::k_eight;
using testing::k_seven;

// The two sentences differ only in their first two characters, both read jintian, and carry the
// same score, so a swap has to come from the window evidence.
const TkxCandidate k_right = rule_candidate(u"今天天气真的很好", 1000);
const TkxCandidate k_wrong = rule_candidate(u"金田天气真的很好", 1000);

struct TWindowCase {
  const char* note;
  std::u16string key;
  TkxCandidateList incoming;
  std::vector<std::u16string> expected;
  // Sets m_disable_subspan_standalone_oracle before the pass; the cases that use it expect a list
  // that would otherwise be swapped to keep its order.
  bool oracle_running = false;
};

// The expected texts also decide what is asked of the debug string: if their order differs from
// the incoming one, a note made of tag and =[promote text= must be there, otherwise it must be
// absent and the rows unchanged.
template <class Pass>
void run_window_cases(const std::vector<TWindowCase>& cases, Pass&& pass, const char16_t* tag) {
  for (const TWindowCase& c : cases) {
    TkxLookupFixture f(true);
    load_weather_rows(f);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    if (c.oracle_running) f.e().long_search.m_disable_subspan_standalone_oracle = 1;
    TkxCandidateList list = c.incoming;
    pass(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    const bool moved = candidate_texts(c.incoming) != c.expected;
    const bool noted = f.e().last_lookup.m_last_full_path_debug_info.find(std::u16string(tag) + u"=[promote text=") !=
                       std::u16string::npos;
    EXPECT_EQ(noted, moved) << c.note;
    if (!moved) {
      EXPECT_TRUE(same_candidate_rows(list, c.incoming)) << c.note;
    }
  }
}

// Seven syllables are the longest key this pass skips. In the partial case 今天 leaves six syllables
// unread, and its 99999 does not hold the top against a complete entry at 1000.
TEST(WindowPromotions, FullWindowVotesMoveTheAgreeingSentenceUp) {
  const std::vector<TWindowCase> cases = {
      {"the agreeing rival moves to the top", k_eight, {k_wrong, k_right}, {k_right.text, k_wrong.text}},
      {"an agreeing top stays", k_eight, {k_right, k_wrong}, {k_right.text, k_wrong.text}},
      {"a partial top gives way to the best complete entry, whatever its score",
       k_eight,
       {rule_candidate(u"今天", 99999, u"tianqizhendehenhao"), k_wrong},
       {k_wrong.text, u"今天"}},
      {"seven syllables are left alone",
       k_seven,
       {rule_candidate(u"田天气真的很好", 1000), rule_candidate(u"天天气真的很好", 1000)},
       {u"田天气真的很好", u"天天气真的很好"}},
      {"a chunk-oracle search is running", k_eight, {k_wrong, k_right}, {k_wrong.text, k_right.text}, true},
  };
  run_window_cases(cases, promote_best_full_window_candidate, u" vfull");
}

// Unlike in the full-window pass, score can hold a partial top here: 今天 at 1000 yields to k_right
// at 1000, but at 100000 it leads by 99000 and stays.
TEST(WindowPromotions, WindowSupportNeedsTheGainAndARankScoreWithin512) {
  const std::vector<TWindowCase> cases = {
      {"the supported rival moves to the top", k_eight, {k_wrong, k_right}, {k_right.text, k_wrong.text}},
      {"a supported top stays", k_eight, {k_right, k_wrong}, {k_right.text, k_wrong.text}},
      {"a rival ranked far below the top stays below",
       k_eight,
       {rule_candidate(k_wrong.text, 100000), k_right},
       {k_wrong.text, k_right.text}},
      {"a partial top gives way to a complete rival of close rank",
       k_eight,
       {rule_candidate(u"今天", 1000, u"tianqizhendehenhao"), k_right},
       {k_right.text, u"今天"}},
      {"a partial top ranked far above the rival stays",
       k_eight,
       {rule_candidate(u"今天", 100000, u"tianqizhendehenhao"), k_right},
       {u"今天", k_right.text}},
      {"one entry is not a contest", k_eight, {k_wrong}, {k_wrong.text}},
  };
  run_window_cases(cases, promote_window_supported_candidate, u" vsup");
}

TEST(WindowPromotions, ConsensusMovesTheSentenceTheWindowsAgreeWith) {
  const std::vector<TWindowCase> cases = {
      {"the agreeing rival moves to the top", k_eight, {k_wrong, k_right}, {k_right.text, k_wrong.text}},
      {"an agreeing top stays", k_eight, {k_right, k_wrong}, {k_right.text, k_wrong.text}},
      {"one entry is not a contest", k_eight, {k_wrong}, {k_wrong.text}},
      {"three syllables are left alone",
       u"jintianqi",
       {rule_candidate(u"金田气", 1000), rule_candidate(u"今天气", 1000)},
       {u"金田气", u"今天气"}},
      {"a chunk-oracle search is running", k_eight, {k_wrong, k_right}, {k_wrong.text, k_right.text}, true},
  };
  run_window_cases(cases, ensure_best_exact_window_consensus_complete_candidate_visible, u" vcons");
}

// The list holds only k_wrong, so k_right can reach the top only if the pass builds it and adds it
// as a new row.
TEST(WindowPromotions, TheRepairPassInsertsTheRepairedSentence) {
  TkxLookupFixture f(true);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_eight);
  TkxCandidateList list = {k_wrong};
  ensure_best_exact_window_repair_complete_candidate_visible(ctx, list);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{k_right.text, k_wrong.text}));
  EXPECT_EQ(list.front().source, cs_rule);
  EXPECT_FALSE(list.front().has_dict_weight);
  EXPECT_TRUE(list.front().comment.empty());
  // Its score is the reading's weight / 8 clamped to 512..4096, plus the
  // repaired row's score and 1024.
  EXPECT_GE(list.front().score, 512 + 1000 + 1024);
  // With the repaired row at 1000 the bounds come to 2536 and 6120, so even the lowest allowed
  // score lies above the row it was made from.
  EXPECT_LE(list.front().score, 4096 + 1000 + 1024);
  EXPECT_NE(f.e().last_lookup.m_last_full_path_debug_info.find(u" vrepair=[promote text=今天天气真的很好 score="),
            std::u16string::npos);

  // Three syllables, or no provider: nothing happens.
  TkxLookupFixture g(true);
  load_weather_rows(g);
  TkxCandidateBuildContext& short_ctx = g.set_up(u"jintianqi");
  TkxCandidateList short_list = {rule_candidate(u"金田气", 1000)};
  ensure_best_exact_window_repair_complete_candidate_visible(short_ctx, short_list);
  EXPECT_EQ(candidate_texts(short_list), (std::vector<std::u16string>{u"金田气"}));
}

// The 52 values from -3 to 48 and four outliers pair up to 56 * 56 = 3136 windows. Negative widths
// catch a key whose sign bits spill into the start; 65536 and 1 << 20 catch one that keeps only 16
// or 20 bits for the width, where start 0 with width 65536 would equal start 1 with width 0.
TEST(WindowPromotions, EveryWindowHasItsOwnTableKey) {
  // The passes keep each window's readings under this key: two windows that
  // shared one would read each other's readings. Starts and widths as the
  // passes ask them, and the extremes of the type.
  std::map<std::uint64_t, std::pair<std::int32_t, std::int32_t>> seen;
  std::vector<std::int32_t> values;
  for (std::int32_t v = -3; v <= 48; ++v) values.push_back(v);
  for (const std::int32_t v :
       {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 65536, 1 << 20})
    values.push_back(v);
  for (const std::int32_t start : values)
    for (const std::int32_t width : values) {
      // On a clash emplace keeps the first entry, so the iterator still names the earlier window
      // for the message.
      const auto [it, fresh] = seen.emplace(window_cache_key(start, width), std::make_pair(start, width));
      EXPECT_TRUE(fresh) << start << ":" << width << " shares a key with " << it->second.first << ":"
                         << it->second.second;
    }
}

// The third argument of a partial candidate is the part of the key it leaves unread: 今天天气真的 covers
// six syllables and leaves henhao, so 很好 completes it to eight.
TEST(WindowAssembledSentence, ThePartialHeadIsCompletedFromTheWindowOfItsTail) {
  using Case = testing::TkxListCase;
  const Case cases[] = {
      {"a two-syllable tail resolves as the key's last window",
       k_eight,
       {rule_candidate(u"今天天气真的", 1000, u"henhao"), rule_candidate(u"金田天气真的很好", 900)},
       {u"今天天气真的很好", u"今天天气真的", u"金田天气真的很好"}},
      {"a one-syllable tail without a character takes the fixed window character",
       u"jintiantianqihenhaole",
       {rule_candidate(u"今天天气很好", 1000, u"le")},
       {u"今天天气很好了", u"今天天气很好"}},
      {"an assembled sentence already listed moves up unchanged",
       k_eight,
       {rule_candidate(u"今天天气真的", 1000, u"henhao"), rule_candidate(u"今天天气真的很好", 10)},
       {u"今天天气真的很好", u"今天天气真的"}},
      {"a complete top of ten syllables or fewer is left alone",
       k_eight,
       {rule_candidate(u"金田天气真的很好", 900), rule_candidate(u"今天天气真的", 1000, u"henhao")},
       {u"金田天气真的很好", u"今天天气真的"}},
      {"a head with a Latin letter gives no sentence",
       k_eight,
       {rule_candidate(u"今天天气真a", 1000, u"henhao")},
       {u"今天天气真a"}},
      {"five syllables are left alone", u"qizhendehenhao", {rule_candidate(u"气真的", 1000, u"henhao")}, {u"气真的"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_weather_rows(f);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidateList list = c.incoming;
    promote_window_assembled_sentence(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    // Only an inserted sentence makes the list longer. One already listed is just moved, so its
    // score of 10 is not held to these bounds.
    if (list.size() > c.incoming.size()) {
      // A new sentence enters at least 2048 above the top's rank score.
      EXPECT_GE(list.front().score, candidate_rank_score(f.e(), c.incoming.front()) + 2048) << c.note;
      EXPECT_FALSE(list.front().has_dict_weight) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
