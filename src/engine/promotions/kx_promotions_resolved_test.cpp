/*
 * Checks the passes for whole and long keys: the resolved sentence (vrs), the sub-span assembly
 * (vra) and the window vote (vlc), together with the support score of a segment path. Most tests
 * load the same weather rows into the fake provider, set up a key of six, seven or eight
 * syllables, run one pass on a small list and compare the order, scores and debug notes. Provider
 * data is loaded before set_up, and the notes are read only from fixtures created with debugging
 * on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_weather_rows.h"
#include "engine/promotions/kx_promotions_resolved.h"
#include "engine/promotions/kx_promotions_resolved_query.h"

namespace kx {
namespace {

using testing::run_pass_on;
using testing::load_weather_rows;
using testing::same_candidate_rows;
using testing::TkxLookupFixture;

using testing::k_six;
using testing::k_eight;
using testing::k_seven;

// --- The whole-key resolution and the vrs pass ----------------------------------

TEST(PromotionsResolvedPromotions, TheWholeKeyIsResolvedOncePerLookup) {
  TkxLookupFixture f(false);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_six);
  TkxCandidate first;
  std::u16string first_path;
  ASSERT_TRUE(resolve_full_query_cached(ctx, first, first_path));
  EXPECT_EQ(first.text, u"今天天气很好");
  EXPECT_TRUE(first.comment.empty());
  EXPECT_FALSE(first.has_dict_weight);
  // The dictionary changing under the lookup does not change the answer.
  f.provider->m_exact.clear();
  TkxCandidate second;
  std::u16string second_path;
  ASSERT_TRUE(resolve_full_query_cached(ctx, second, second_path));
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(second.score, first.score);
  EXPECT_EQ(second_path, first_path);
}

TEST(PromotionsResolvedPromotions, VrsPlacesTheResolvedSentence) {
  // The last two rows use the same text and the same score of 1000000; only the base entry
  // differs, and it decides between replacing the top and keeping it. The partial and the shorter
  // top both lose at 99999, so a high score alone does not protect them.
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    bool base_top;  // the top is a base entry of the key
    std::vector<std::u16string> expected;
    bool raised;  // the placed row's score became the old top's + 1024
  };
  const Case cases[] = {
      {"an empty list gets the resolved sentence alone", {}, false, {u"今天天气很好"}, false},
      {"a partial top is replaced without the keep test",
       {rule_candidate(u"今天", 99999, u"tianqihenhao")},
       false,
       {u"今天天气很好", u"今天"},
       true},
      {"a shorter top is replaced without the keep test",
       {rule_candidate(u"今天天气", 99999)},
       false,
       {u"今天天气很好", u"今天天气"},
       true},
      {"a non-base top against three word segments is replaced, however strong",
       {rule_candidate(u"金田天气很好", 1000000)},
       false,
       {u"今天天气很好", u"金田天气很好"},
       true},
      {"a base top of overwhelming rank stays",
       {rule_candidate(u"金田天气很好", 1000000)},
       true,
       {u"金田天气很好"},
       false},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    load_weather_rows(f);
    if (c.base_top) f.provider->m_base_entries.insert(testing::join_key({k_six, u"金田天气很好"}));
    TkxCandidateBuildContext& ctx = f.set_up(k_six);
    TkxCandidate resolved;
    std::u16string path;
    // Resolving first gives the test the sentence's own score to compare with. It does not disturb
    // the pass, which reads the same stored outcome.
    ASSERT_TRUE(resolve_full_query_cached(ctx, resolved, path)) << c.note;
    TkxCandidateList list = c.incoming;
    ensure_resolved_full_query_candidate_visible(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    // Only the base-top case leads with another text. Its keep note is checked and the checks for
    // a promoted row are skipped.
    if (c.expected.front() != u"今天天气很好") {
      EXPECT_TRUE(f.noted(u" vrs=[keep resolved=今天天气很好 toptext=金田天气很好 ")) << c.note;
      continue;
    }
    const TkxCandidate& top = list.front();
    // A raised row ends above the old top by a fixed step: against 99999 it gets 99999 + 1024 =
    // 101023, as score and as weight.
    if (c.raised) {
      EXPECT_EQ(top.score, c.incoming.front().score + 1024) << c.note;
      EXPECT_TRUE(top.has_dict_weight) << c.note;
      EXPECT_EQ(top.dict_weight, top.score) << c.note;
    } else {
      EXPECT_EQ(top.score, resolved.score) << c.note;
      EXPECT_FALSE(top.has_dict_weight) << c.note;
    }
    EXPECT_TRUE(f.noted(u" vrs=[promote text=今天天气很好 score=")) << c.note;
    // The resolved sentence's path is remembered for the lookup.
    EXPECT_EQ(get_candidate_segment_path(f.e(), top, -1), seg_path({u"今天", u"天气", u"很好"})) << c.note;
  }
}

TEST(PromotionsResolvedPromotions, VrsLeavesAResolvedTopAndKeepsAStrongerMovedRow) {
  TkxLookupFixture f(true);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_six);
  // The resolved sentence leads with a score of 10 over a rival at 90000, so the test shows that
  // the pass does not re-sort by score. Whole rows are compared, which would also reveal a changed
  // score or weight.
  const TkxCandidateList already = {rule_candidate(u"今天天气很好", 10), rule_candidate(u"金田天气很好", 90000)};
  TkxCandidateList list = already;
  ensure_resolved_full_query_candidate_visible(ctx, list);
  EXPECT_TRUE(same_candidate_rows(list, already));
  EXPECT_FALSE(f.noted(u"vrs=[promote"));

  // Further down, with a score above the top's: moved with its own fields.
  TkxCandidate lower = fake_candidate(u"今天天气很好", 5000);
  // The weight differs from the score on purpose: if the move rewrote the row, 4000 would not
  // survive.
  lower.dict_weight = 4000;
  // The old top has 10, so a raise would give only 1034; the moved row's 5000 is already higher
  // and must stay. The context is reused, so this run works from the same resolution as the one
  // above.
  list = {rule_candidate(u"今天", 10, u"tianqihenhao"), rule_candidate(u"今天天", 9), lower};
  ensure_resolved_full_query_candidate_visible(ctx, list);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"今天天气很好", u"今天", u"今天天"}));
  EXPECT_EQ(list.front().score, 5000);
  EXPECT_EQ(list.front().dict_weight, 4000);
}

TEST(PromotionsResolvedPromotions, VrsWithoutAResolutionNotesAMiss) {
  // The weather rows are deliberately not loaded, so there is nothing to build the sentence from;
  // the pass must leave the list unchanged and say so in its note.
  TkxLookupFixture f(true);
  TkxCandidateBuildContext& ctx = f.set_up(k_six);
  const TkxCandidateList incoming = {rule_candidate(u"金田天气很好", 10)};
  TkxCandidateList list = incoming;
  ensure_resolved_full_query_candidate_visible(ctx, list);
  EXPECT_TRUE(same_candidate_rows(list, incoming));
  EXPECT_TRUE(f.noted(u" vrs=[miss]"));
}

TEST(PromotionsResolvedPromotions, SegmentSupportWeighsEverySegment) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList nimen;  // exact entries of "nimen"
    std::u16string path;
    std::int32_t expected;
  };
  // The totals are sums over the segments. The weak 你们 still earns 4 x 500 = 2000 before its cost
  // of 5000, and 的 adds 900, which gives -2100. In the last row 3200 + 4400 = 7600 is all that
  // counts, because 的 would need a third syllable that nimen does not have.
  const Case cases[] = {
      {"an unmatched word costs 17000, an unmatched 的 earns 900", u"nimende", {}, seg_path({u"你们", u"的"}), -16100},
      {"unmatched single characters: 你 and 的 earn 900, 们 costs 500",
       u"nimende",
       {},
       seg_path({u"你", u"们", u"的"}),
       1300},
      {"a matched word of weight 800: 4 x 800 + 2200 x 2",
       u"nimende",
       {fake_candidate(u"你们", 800)},
       seg_path({u"你们", u"的"}),
       8500},
      {"a matched word below 520 costs 1000 x 2 + 3000",
       u"nimende",
       {fake_candidate(u"你们", 500)},
       seg_path({u"你们", u"的"}),
       -2100},
      {"a blank path scores 0", u"nimende", {}, u"  ", 0},
      {"a segment running past the key ends the walk",
       u"nimen",
       {fake_candidate(u"你们", 800)},
       seg_path({u"你们", u"的"}),
       7600},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // An empty list plants no entry for nimen, which gives the unmatched cases their penalty.
    if (!c.nimen.empty()) f.provider->m_exact[u"nimen"] = c.nimen;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    EXPECT_EQ(segment_path_support_score(ctx, c.path), c.expected) << c.note;
  }
  // A word of four syllables of weight 1000: 4000 + 2200 x 4 + 8000.
  TkxLookupFixture f(false);
  f.provider->m_exact[u"jintiantianqi"] = {fake_candidate(u"今天天气", 1000)};
  TkxCandidateBuildContext& ctx = f.set_up(u"jintiantianqi");
  EXPECT_EQ(segment_path_support_score(ctx, u"今天天气"), 20800);
  // Only 今天 and 很好 count. The path is longer than the four-syllable key, so the count depends on
  // the segments and not on the syllables they would cover.
  EXPECT_EQ(count_multi_char_segments(ctx, seg_path({u"今天", u"天", u"气", u"很好"})), 2);
}

// --- The vra pass -------------------------------------------------------------

TEST(PromotionsResolvedPromotions, VraPutsTheAssemblyFirstForEightSyllablesOnly) {
  // The pair of keys sits on both sides of the limit: eight syllables get the assembly, seven
  // leave the rows untouched.
  for (const bool eight : {false, true}) {
    TkxLookupFixture f(true);
    load_weather_rows(f);
    TkxCandidateBuildContext& ctx = f.set_up(eight ? k_eight : k_seven);
    // The rival's 50000 is above the assembly's score, so the order expected below cannot come
    // from comparing scores.
    const TkxCandidateList incoming = {rule_candidate(eight ? u"金田天气真的很好" : u"田天气真的很好", 50000)};
    TkxCandidateList list = incoming;
    promote_subspan_assembled_sentence(ctx, list);
    if (!eight) {
      EXPECT_TRUE(same_candidate_rows(list, incoming));
      continue;
    }
    ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"今天天气真的很好", u"金田天气真的很好"}));
    EXPECT_EQ(list[1].score, 50000);
    EXPECT_LT(list[0].score, 50000);  // no comparison and no raise
    EXPECT_TRUE(f.noted(u" vra=[promote text=今天天气真的很好]"));
  }
}

// --- The vlc pass ---------------------------------------------------------------

TEST(PromotionsResolvedPromotions, VlcPromotesTheCandidateTheWindowsVoteFor) {
  // The cases cover a winner that moves up, a winner already on top, and lists the vote does not
  // handle: fewer than two whole-key candidates, or a key of only seven syllables.
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    const char16_t* note_text;  // nullptr: no vlc note
  };
  // Both candidates have the same score, so the score part of the total cannot separate them and
  // the window votes must decide.
  const TkxCandidate agreeing = rule_candidate(u"今天天气真的很好", 1000);
  const TkxCandidate disagreeing = rule_candidate(u"金田天气真的很好", 1000);
  const Case cases[] = {
      {"the agreeing second candidate moves up",
       k_eight,
       {disagreeing, agreeing},
       {u"今天天气真的很好", u"金田天气真的很好"},
       u" vlc=[promote text=今天天气真的很好 "},
      {"an agreeing top stays",
       k_eight,
       {agreeing, disagreeing},
       {u"今天天气真的很好", u"金田天气真的很好"},
       u" vlc=[keep text=今天天气真的很好 "},
      {"the winner is the first collected but a partial stands above it: nothing moves",
       k_eight,
       {rule_candidate(u"今天", 1, u"tianqizhendehenhao"), agreeing, disagreeing},
       {u"今天", u"今天天气真的很好", u"金田天气真的很好"},
       u" vlc=[keep text=今天天气真的很好 "},
      {"one whole-key candidate is not a vote",
       k_eight,
       {disagreeing, rule_candidate(u"今天", 1, u"x")},
       {u"金田天气真的很好", u"今天"},
       nullptr},
      {"seven syllables are left alone",
       k_seven,
       {rule_candidate(u"田天气真的很好", 1000), rule_candidate(u"天天气真的很好", 1000)},
       {u"田天气真的很好", u"天天气真的很好"},
       nullptr},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    load_weather_rows(f);
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, promote_local_chunk_consensus_candidate), c.expected) << c.note;
    // The expected note stops after the text, so the test pins the decision and the winner but not
    // the vote totals that follow.
    if (c.note_text)
      EXPECT_TRUE(f.noted(c.note_text)) << c.note << " " << u8(f.full_path_notes());
    else
      EXPECT_FALSE(f.noted(u"vlc=")) << c.note;
  }
}

}  // namespace
}  // namespace kx
