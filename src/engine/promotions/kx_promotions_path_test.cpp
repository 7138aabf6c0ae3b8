/*
 * Drives the path promotions over small hand-built candidate lists and compares the resulting
 * order, the recorded paths and the debug text. A fixture supplies the engine state and the build
 * context. Its set_up comes first, because the context it returns is what the passes take and the
 * remembered paths go into that same engine. The order tests run a table of cases with a fresh
 * fixture per case, so a path remembered for one case cannot help the next. The provider's exact
 * entries are loaded only where a test lets the pass infer paths itself; other tests store the
 * path directly.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/promotions/kx_promotions_path.h"

namespace kx {
namespace {

using testing::run_pass_on;
using testing::TkxLookupFixture;

using Texts = std::vector<std::u16string>;

// --- Direct phrase path -----------------------------------------------------------------

TEST(PromotionsDirectPhrasePath, NeverYieldsACandidate) {
  // Only the first key is gated: it has the six syllables the walk asks for and is spelled out in
  // full. The other two must leave the debug text empty, so a note there would mean the gate has
  // widened.
  const struct {
    const char* note;
    std::u16string key;
    const char* notes;
  } cases[] = {
      {"six syllables: the fail note", u"woxihuanchipingguo", " directfail=[pos=0 phrase=0 strong=0 remain=6]"},
      {"five syllables", u"woxihuannima", ""},
      {"all initials", u"bcdfgh", ""},
  };
  for (const auto& c : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // The text is emptied after set_up so that the comparison below sees just what the pass
    // appends.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    // The slot comes from marked_slot() rather than a plain empty candidate, so the empty text
    // checked below covers the clearing of out.
    TkxCandidate out = testing::marked_slot();
    EXPECT_FALSE(build_direct_phrase_path_candidate(ctx, out)) << c.note;
    EXPECT_TRUE(out.text.empty()) << c.note;
    EXPECT_EQ(u8(f.e().last_lookup.m_last_full_path_debug_info), c.notes) << c.note;
  }
}

// --- Weighted partial test and three-syllable partial order -------------------------------------

TEST(PromotionsThreeSyllableOrder, WeightedMultiCharPartial) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
  // The two wubi rows differ in the dictionary weight alone: without it the partial is refused,
  // with it accepted. Rule and user partials pass without needing one. The complete word fails
  // although it is weighted, because it has no comment.
  const struct {
    const char* note;
    TkxCandidate c;
    bool expected;
  } cases[] = {
      {"a rule partial", rule_candidate(u"你好", 1, u"ma"), true},
      {"a user partial", user_candidate(u"你好", 1, u"ma"), true},
      {"a complete word", weighted_rule(u"你好吗", 900), false},
      {"one character", rule_candidate(u"你", 1, u"haoma"), false},
      {"a wubi partial without weight", with_source(rule_candidate(u"你好", 1, u"ma"), cs_wubi), false},
      {"a weighted wubi partial", with_source(weighted_rule(u"你好", 9, 1, u"ma"), cs_wubi), true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_weighted_multi_char_partial(ctx, c.c), c.expected) << c.note;
}

TEST(PromotionsThreeSyllableOrder, PullsThePreferredHeadPartialUp) {
  // The preferred head partial 你好 sits last, at index 4, outside the first n for the n of 1 to 3
  // used here, so a move is visible as a change of place. The one-character partial 你 must not be
  // taken in its stead.
  const TkxCandidateList incoming = {weighted_rule(u"你好吗", 900), weighted_rule(u"拟好吗", 800),
                                     rule_candidate(u"你", 700, u"haoma"), weighted_rule(u"泥好吗", 600),
                                     weighted_rule(u"你好", 500, 1, u"ma")};
  struct Case {
    const char* note;
    // Written into the last-lookup state independently of the key, which stays nihaoma, so the
    // four-syllable case tests the stored count and not the key itself.
    std::int32_t lookup_syllables;
    // Kind 1 widens the search to weighted multi-character partials in general, both when looking
    // for one already in the first n and when choosing what to lift. Kinds 0 and 2 accept the
    // preferred head alone, as the two cases with the same list and different kinds show.
    std::int32_t kind;
    std::int32_t head_strength;
    std::int32_t n;
    TkxCandidateList incoming;
    Texts expected;
  };
  const Case cases[] = {
      {"n = 3: the third place", 3, 0, 1000, 3, incoming, {u"你好吗", u"拟好吗", u"你好", u"你", u"泥好吗"}},
      {"n = 1: the top", 3, 0, 1000, 1, incoming, {u"你好", u"你好吗", u"拟好吗", u"你", u"泥好吗"}},
      {"n = 2: the second", 3, 0, 1000, 2, incoming, {u"你好吗", u"你好", u"拟好吗", u"你", u"泥好吗"}},
      {"a weak head is not preferred", 3, 0, 600, 3, incoming, candidate_texts(incoming)},
      {"a four-syllable lookup", 4, 0, 1000, 3, incoming, candidate_texts(incoming)},
      {"kind 1: a weighted partial among the first n holds",
       3,
       1,
       1000,
       3,
       {weighted_rule(u"你好吗", 900), rule_candidate(u"拟好", 1, u"ma"), weighted_rule(u"泥好吗", 600),
        weighted_rule(u"倪好吗", 600), weighted_rule(u"你好", 500, 1, u"ma")},
       {u"你好吗", u"拟好", u"泥好吗", u"倪好吗", u"你好"}},
      {"kind 1 lifts any weighted partial",
       3,
       1,
       0,
       2,
       {weighted_rule(u"你好吗", 900), weighted_rule(u"拟好吗", 800), weighted_rule(u"泥好吗", 600),
        rule_candidate(u"拟好", 1, u"ma")},
       {u"你好吗", u"拟好", u"拟好吗", u"泥好吗"}},
      {"kind 2 lifts only the preferred head",
       3,
       2,
       0,
       2,
       {weighted_rule(u"你好吗", 900), weighted_rule(u"拟好吗", 800), weighted_rule(u"泥好吗", 600),
        rule_candidate(u"拟好", 1, u"ma")},
       {u"你好吗", u"拟好吗", u"泥好吗", u"拟好"}},
      {"a two-syllable comment is never the preferred head",
       3,
       0,
       1000,
       2,
       {weighted_rule(u"你好吗", 900), weighted_rule(u"拟好吗", 800), weighted_rule(u"泥好吗", 600),
        rule_candidate(u"你好", 1, u"mama")},
       {u"你好吗", u"拟好吗", u"泥好吗", u"你好"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
    TkxLastLookupState& last = f.e().last_lookup;
    last.m_last_lookup_syllable_count = c.lookup_syllables;
    last.m_last_three_syllable_partial_preference_kind = c.kind;
    last.m_last_three_syllable_head_exact_text = u"你好";
    // With the two strengths below, 1000 passes both limits and 600 passes neither. The cases with
    // 0 rule out a preferred head, so a lift there can come only from the kind 1 rule.
    last.m_last_three_syllable_head_strength = c.head_strength;
    last.m_last_three_syllable_first_single_strength = 700;  // the head needs 880, or 80% of the tail
    last.m_last_three_syllable_tail_strength = 1000;
    TkxCandidateList list = c.incoming;
    apply_three_syllable_partial_order(ctx, list, c.n);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
  }
}

// --- Longest partial promotion and top head partial ------------------------------------------

TEST(PromotionsLongestPartial, TopHeadPartialAfterTheLeadingCompletes) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"jisuanjihenhao");
  ASSERT_EQ(ctx.syllable_count, 5);
  // The stored path tells the pass where the last word starts: dropping 很好 leaves the head 计算机,
  // whose three characters pass the limit of more than two.
  remember_candidate_segment_path(f.e(), u"计算机很好", u"", seg_path({u"计算机", u"很好"}), 1000);
  TkxCandidateList list = {rule_candidate(u"计算机很好", 1000), rule_candidate(u"计算机很号", 900),
                           rule_candidate(u"计", 50, u"suanjihenhao")};
  promote_longest_partial_unless_settled(ctx, list, 9);
  EXPECT_EQ(candidate_texts(list), (Texts{u"计算机很好", u"计算机很号", u"计算机", u"计"}));
  EXPECT_EQ(list[2].comment, u"henhao");
  // The new partial scores 80 below the top, 1000 to 920, yet it stands after 计算机很号 with 900: its
  // place follows the leading complete entries, not its score.
  EXPECT_EQ(list[2].score, 920);
  EXPECT_FALSE(list[2].has_dict_weight);
  // A second run over the result must change nothing: the partial already listed is found and
  // moved to its own place instead of being inserted again.
  promote_longest_partial_unless_settled(ctx, list, 9);
  EXPECT_EQ(candidate_texts(list), (Texts{u"计算机很好", u"计算机很号", u"计算机", u"计"}));

  // A low top score never gives a negative partial score; on m_candidates
  // the new partial's slot holds its head path.
  TkxEngineState& e = f.e();
  // Here the engine's own list is passed, not a local one, since the path slots follow only that
  // list. Inserting at index 1 has to push p1 to index 2 together with 计, otherwise the slots
  // would describe the wrong candidates. The top score of 30 checks the floor at 0.
  e.candidates.m_candidates = {rule_candidate(u"计算机很好", 30), rule_candidate(u"计", 50, u"suanjihenhao")};
  e.segment_paths.m_candidate_segment_paths = {seg_path({u"计算机", u"很好"}), u"p1"};
  EXPECT_TRUE(place_top_head_partial(ctx, e.candidates.m_candidates, 9));
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (Texts{u"计算机很好", u"计算机", u"计"}));
  EXPECT_EQ(e.candidates.m_candidates[1].score, 0);
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (Texts{seg_path({u"计算机", u"很好"}), u"计算机", u"p1"}));
}

TEST(PromotionsLongestPartial, CoveringPartialsOfAGrowingTail) {
  // In the first case the key has four syllables, so 我喜欢 (3 characters) and ni (1 syllable) cover
  // it. Two entries of that length compete and 600 beats 500, while 我喜 is shorter and has no
  // weight. The other cases each take away one condition: a tail such as zhuang that no further
  // letter extends, a top that is already a full three-character word, or no visible entries.
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
    std::int32_t visible;
    Texts expected;
  };
  const Case cases[] = {
      {"the longest promotable partial, the higher score on equal length",
       u"woxihuanni",
       {rule_candidate(u"我", 10, u"xihuanni"), rule_candidate(u"我喜", 90, u"huanni"),
        weighted_rule(u"我喜欢", 500, 500, u"ni"), weighted_rule(u"我洗欢", 600, 600, u"ni")},
       9,
       {u"我洗欢", u"我", u"我喜", u"我喜欢"}},
      {"a tail that cannot grow",
       u"woxihuanzhuang",
       {rule_candidate(u"我", 10, u"xihuanzhuang"), weighted_rule(u"我喜欢", 500, 500, u"zhuang")},
       9,
       {u"我", u"我喜欢"}},
      {"a three-character top of three syllables",
       u"nihaoma",
       {rule_candidate(u"你好吗", 10), weighted_rule(u"你好", 500, 500, u"ma")},
       9,
       {u"你好吗", u"你好"}},
      {"visible 0",
       u"woxihuanni",
       {rule_candidate(u"我", 10, u"xihuanni"), weighted_rule(u"我喜欢", 500, 500, u"ni")},
       0,
       {u"我", u"我喜欢"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The lambda binds the visible count, because run_pass_on calls a pass with just the context
    // and the list.
    const auto pass = [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
      promote_longest_partial_unless_settled(ctx, list, c.visible);
    };
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, pass), c.expected) << c.note;
  }
}

// --- Top-stage path promotions ------------------------------------------------------------------

// womendou reads 我们|都 from the exact entries (path score 7960).
void load_womendou(TkxLookupFixture& f) {
  // 窝 gets no entry anywhere, so no path can be inferred for 窝们都, whereas 我们都 splits into two
  // known words.
  f.provider->m_exact[u"women"] = {weighted_rule(u"我们", 800, 800)};
  f.provider->m_exact[u"dou"] = {weighted_rule(u"都", 300, 300)};
  f.provider->m_exact[u"wo"] = {weighted_rule(u"我", 300, 300)};
}

TEST(PromotionsTopPathPromotions, InferredPathsAreRecorded) {
  TkxLookupFixture f(false);
  load_womendou(f);
  TkxCandidateBuildContext& ctx = f.set_up(u"womendou");
  TkxCandidateList list;
  // Six partials push 我们都 to index 6, just past the six entries the pass looks at. Erasing one
  // brings it to index 5, the last that counts.
  for (int i = 0; i < 6; ++i) list.push_back(rule_candidate(u"我", 1, u"mendou"));
  list.push_back(rule_candidate(u"我们都", 100));
  infer_paths_for_top_complete_candidates(ctx, list);
  EXPECT_EQ(get_candidate_segment_path(f.e(), list.back(), -1), u"") << "beyond the sixth entry";
  list.erase(list.begin());
  infer_paths_for_top_complete_candidates(ctx, list);
  // Index -1 is passed because the list is local and has no path slots, so the path has to come
  // from the remembered ones.
  EXPECT_EQ(get_candidate_segment_path(f.e(), list.back(), -1), seg_path({u"我们", u"都"}));
  // A quarter of the path score is added to the candidate's own score: 100 + 1990 = 2090.
  EXPECT_EQ(candidate_path_score(f.e(), list.back()), 100 + 7960 / 4);
}

TEST(PromotionsTopPathPromotions, BestPathScoredCandidateLeads) {
  using Case = testing::TkxListCase;
  // The first top has 50 times the score of its rival but no inferable path, so it loses. The
  // second key has two syllables and stays below the gate of more than two, so its order holds.
  const Case cases[] = {
      {"a top without an inferable path gives way",
       u"womendou",
       {rule_candidate(u"窝们都", 5000), rule_candidate(u"我们都", 100)},
       {u"我们都", u"窝们都"}},
      {"a two-syllable key",
       u"women",
       {rule_candidate(u"窝们", 5000), rule_candidate(u"我们", 100)},
       {u"窝们", u"我们"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_womendou(f);
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, promote_best_path_scored_candidate), c.expected) << c.note;
  }
  // The division by ten drops the remainder: 105 gives 10, so the sum is 2000 + 10 - 192 = 1818.
  // For -105 it rounds towards zero to -10, not down to -11, which gives -74.
  EXPECT_EQ(path_rank_value(105, 1000, 3), 2000 + 10 - 192);
  EXPECT_EQ(path_rank_value(-105, 0, 1), -10 - 64);
}

TEST(PromotionsTopPathPromotions, PathlessTopNeedsCoarsePaths) {
  // Five syllables: a two-segment path averages 2.5 syllables a segment, so
  // no later entry qualifies.
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"jisuanjihenhao");
  // The path score is set high at 9000, so that what holds the entry back is the average of 5 / 2
  // = 2.5 syllables per segment against the required 3.
  remember_candidate_segment_path(f.e(), u"计算机很好", u"", seg_path({u"计算机", u"很好"}), 9000);
  TkxCandidateList list = {rule_candidate(u"计算机很号", 1000), rule_candidate(u"计算机很好", 900)};
  promote_segmented_over_pathless_top(ctx, list);
  EXPECT_EQ(candidate_texts(list), (Texts{u"计算机很号", u"计算机很好"}));
}

TEST(PromotionsTopPathPromotions, FirstSegmentedExactCandidate) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
    Texts expected;
    const char* notes;
  };
  // 窝们都 has the higher score of 900 but no stored path, so it is passed over in both
  // three-syllable cases. In the second note full=2 counts both whole-key candidates, while seen=1
  // counts the one with a path.
  const Case cases[] = {
      {"the best whole-key candidate with a path moves up",
       u"womendou",
       {rule_candidate(u"窝们都", 900), rule_candidate(u"我们都", 100)},
       {u"我们都", u"窝们都"},
       " texact=[idx=1 text=我们都 seg=2]"},
      {"already on top: the none note",
       u"womendou",
       {rule_candidate(u"我们都", 100), rule_candidate(u"窝们都", 900)},
       {u"我们都", u"窝们都"},
       " texact=[none seen=1 first=我们都 full=2 firstfull=我们都 seg=2]"},
      {"a two-syllable key writes nothing",
       u"women",
       {rule_candidate(u"窝们", 900), rule_candidate(u"我们", 100)},
       {u"窝们", u"我们"},
       ""},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    remember_candidate_segment_path(f.e(), u"我们都", u"", seg_path({u"我们", u"都"}), 100);
    // This path makes 我们 eligible in the two-syllable case, so the unchanged order there is due to
    // the key length and not to a missing path.
    remember_candidate_segment_path(f.e(), u"我们", u"", seg_path({u"我", u"们"}), 100);
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    TkxCandidateList list = c.incoming;
    promote_first_segmented_exact_candidate(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(u8(f.e().last_lookup.m_last_full_path_debug_info), c.notes) << c.note;
  }
}

}  // namespace
}  // namespace kx
