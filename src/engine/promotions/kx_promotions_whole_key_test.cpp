/*
 * Checks the whole-key functions with dictionary rows loaded into a fake provider, so the scores
 * in the expectations can be worked out by hand from the rows. Tables of cases cover the learned
 * promotion, the head partials, the prefix lookup and the doubled words; the two merges are
 * checked through the scores and weights they leave in the list. Each case uses a fresh
 * TkxLookupFixture where provider rows or the key change, which keeps cached lookups of one case
 * out of the next. Rows that must be refused are placed beside those that must be taken.
 */
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/promotions/kx_promotions_whole_key.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_text.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::load_provider_rows;
using testing::run_pass_case;
using testing::TkxLookupFixture;
using testing::TkxPassCase;
using testing::TkxProviderRows;

// Five-character texts for the five-syllable key, distinct by their last character.
std::u16string five(char16_t last) { return std::u16string(u"我喜欢你") + last; }

// Splits into wo xi huan ni ya, one more than the four syllables at which the learned promotion
// still does nothing.
constexpr char16_t k_five_key[] = u"woxihuanniya";

// Covers the move, the insertion, the limit on rows considered and the shortest key refused. The
// base score passed to the function is 1000, so the lowest score of a promoted entry is 31000.
TEST(PromotionsWholeKey, LearnedFullQueryExactGoesToTheTop) {
  TkxCandidateList twelve;
  // Counts up from 一 through consecutive code points to get twelve different texts of equal
  // weight, so that none but the first can win the tie.
  for (char16_t c = u'一'; twelve.size() < 12; ++c)
    twelve.push_back(with_dict_weight(rule_candidate(five(c), 100), 100));
  TkxCandidateList thirteen = twelve;
  // Carries the learned bonus in its case but stands at index 12, just outside the twelve rows
  // that are ranked. If it were read it would win easily.
  thirteen.push_back(with_dict_weight(rule_candidate(five(u'呀'), 100), 100));

  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList exact;
    std::u16string chosen;  // the text with a large learned bonus
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    // Score of the first entry after the call, whether or not it was promoted; the unchanged list
    // shows the filler's 1.
    std::int32_t top_score;
  };
  const TkxCandidateList filler = {rule_candidate(u"a", 1), rule_candidate(u"b", 1), rule_candidate(u"c", 1),
                                   rule_candidate(u"d", 1), rule_candidate(u"e", 1), rule_candidate(u"f", 1),
                                   rule_candidate(u"g", 1)};
  // The seven fillers put the learned text at index 7. Its own score of 10 must be replaced by the
  // higher target.
  TkxCandidateList seventh = filler;
  seventh.push_back(rule_candidate(five(u'呀'), 10));
  // In the first case 呀 ranks at least 500 + 20 * 5000 = 100500 against 900 for 啊, so the bonus
  // and not the weight decides. The second case gives the row a score of 40000, above 1000 +
  // 30000, and that score is kept.
  const Case cases[] = {
      {"the learned choice at index 7 moves to the front with base + 30000",
       k_five_key,
       {with_dict_weight(rule_candidate(five(u'啊'), 900), 900),
        with_dict_weight(rule_candidate(five(u'呀'), 500), 500)},
       five(u'呀'),
       seventh,
       {five(u'呀'), u"a", u"b", u"c", u"d", u"e", u"f", u"g"},
       31000},
      {"absent from the list: inserted on top",
       k_five_key,
       {with_dict_weight(rule_candidate(five(u'呀'), 40000), 500)},
       five(u'呀'),
       filler,
       {five(u'呀'), u"a", u"b", u"c", u"d", u"e", u"f", u"g"},
       40000},
      {"the 13th exact row is not considered: the first of the tied twelve wins",
       k_five_key,
       thirteen,
       five(u'呀'),
       filler,
       {five(u'一'), u"a", u"b", u"c", u"d", u"e", u"f", u"g"},
       31000},
      {"a four-syllable key: unchanged",
       u"woxihuanni",
       {with_dict_weight(rule_candidate(u"我喜欢你", 900), 900)},
       u"我喜欢你",
       filler,
       {u"a", u"b", u"c", u"d", u"e", u"f", u"g"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{c.key, c.exact}}});
    // The fake provider finds the bonus by key and text joined, so it helps this one text and no
    // other row of the case.
    fx.provider->m_query_choice_bonus[join_key({c.key, c.chosen})] = 5000;
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    TkxCandidateList list = c.incoming;
    promote_learned_full_query_exact(ctx, list, 1000);
    EXPECT_EQ(candidate_texts(list), c.expected);
    EXPECT_EQ(list[0].score, c.top_score);
    EXPECT_TRUE(list[0].comment.empty());
  }
}

// The row has one character for a key of five syllables, so no winner is found and the list stays
// as it is. The note still reports n=1, because it counts the rows found and not those that
// qualified.
TEST(PromotionsWholeKey, LearnedFullQueryNotesInDebugMode) {
  for (const bool debug_mode : {false, true}) {
    TkxLookupFixture fx(debug_mode);
    load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{k_five_key, {rule_candidate(u"你", 900)}}}});
    TkxCandidateBuildContext& ctx = fx.set_up(k_five_key);
    // Removes what set_up may have written, leaving the string to the function under test.
    fx.e().last_lookup.m_last_full_path_debug_info.clear();
    TkxCandidateList list = {rule_candidate(u"a", 1)};
    promote_learned_full_query_exact(ctx, list, 0);
    EXPECT_EQ(fx.e().last_lookup.m_last_full_path_debug_info, debug_mode ? u" lfq=[none n=1]" : u"");
    EXPECT_EQ(candidate_texts(list), std::vector<std::u16string>{u"a"});
  }
}

// Checks both ways of cutting a key in two and the two reasons for refusing it: a complete word of
// its own, or a third syllable.
TEST(PromotionsWholeKey, SingleCharHeadPartialsOfTheFirstSyllable) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxProviderRows rows;
    std::u16string head;  // the exact key the characters come from
    std::u16string tail;  // the comment every partial carries
    bool found;
  };
  // Two of the four rows qualify. 西 has no separate dictionary weight, 喜 has one above its score
  // and blanks to trim, 习习 has two characters, and 洗 is a partial because of its comment.
  const TkxCandidateList xi_rows = {rule_candidate(u"西", 900), with_dict_weight(rule_candidate(u" 喜 ", 800), 950),
                                    rule_candidate(u"习习", 700), rule_candidate(u"洗", 600, u"an")};
  const Case cases[] = {
      {"a one-syllable key split before its zero-initial tail",
       u"xian",
       {.exact = {{u"xi", xi_rows}}},
       u"xi",
       u"an",
       true},
      {"a two-syllable key", u"xihao", {.exact = {{u"xi", xi_rows}}}, u"xi", u"hao", true},
      {"a complete whole-key word means no partials",
       u"xian",
       {.exact = {{u"xi", xi_rows}, {u"xian", {rule_candidate(u"先", 900)}}}},
       u"xi",
       u"an",
       false},
      {"a key of three syllables", u"xihaoma", {.exact = {{u"xi", xi_rows}}}, u"xi", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_provider_rows(*fx.provider, c.rows);
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    // Starts with an old entry to show that the output is cleared, also when the function returns
    // false.
    TkxCandidateList out = {rule_candidate(u"旧", 1)};
    EXPECT_EQ(build_single_char_head_partials(ctx, c.key, out), c.found);
    if (!c.found) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    // Stops here on a wrong count; 习习 and 洗 must both be missing.
    ASSERT_EQ(out.size(), 2u);
    const TkxCandidate* xi = find_candidate(out, u"西");
    const TkxCandidate* happy = find_candidate(out, u"喜");
    // The pointers are dereferenced below, so a missing candidate has to end the test.
    ASSERT_TRUE(xi && happy);
    EXPECT_EQ(xi->comment, c.tail);
    // 900 - 40: without a dictionary weight the row's score serves as its weight, and the partial
    // stores that 900 undiminished.
    EXPECT_EQ(xi->score, 860);
    EXPECT_TRUE(xi->has_dict_weight);
    EXPECT_EQ(xi->dict_weight, 900);
    EXPECT_EQ(happy->comment, c.tail);
    EXPECT_EQ(happy->score, 910);  // the strength is the dictionary weight
    EXPECT_EQ(happy->dict_weight, 950);
  }
  // The context has a valid key, so the refusal comes from the empty key argument alone.
  TkxLookupFixture fx;
  TkxCandidateList out;
  EXPECT_FALSE(build_single_char_head_partials(fx.set_up(u"xian"), u"", out));
}

// For zh the blank comment of 中 still counts as complete, 种 is refused for its real comment and
// the third row for its blank text. The syllable ni has a prefix row ready, so an empty result
// proves that the function did not use it.
TEST(PromotionsWholeKey, PartialSyllablePrefixTakesCompleteRowsOfAnIncompleteSyllable) {
  const TkxProviderRows rows{.prefix = {{u"zh",
                                         {rule_candidate(u"中", 900, u" "), rule_candidate(u"种", 800, u"ong"),
                                          rule_candidate(u" ", 700), rule_candidate(u"这", 600)}},
                                        {u"ni", {rule_candidate(u"你", 900)}}}};
  const TkxPassCase cases[] = {
      {"an incomplete syllable", u"zh", rows, {}, {u"中", u"这"}},
      {"a full syllable is not asked", u"ni", rows, {}, {}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fx;
    bool found = false;
    const auto texts = run_pass_case(fx, c, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& l) {
      found = lookup_partial_syllable_prefix_candidates(ctx, l);
      // Checked inside the callback because the texts returned by the harness no longer carry the
      // comments. 中 is the row this matters for, as it came with a blank one.
      for (const TkxCandidate& r : l) EXPECT_TRUE(r.comment.empty()) << c.note;
    });
    EXPECT_EQ(texts, c.expected) << c.note;
    // The return value must agree with the list: true exactly when something was found.
    EXPECT_EQ(found, !c.expected.empty()) << c.note;
  }
}

// Uses a two-syllable key for the lowered rows and a four-syllable key for the raised ones, since
// the raise needs more than three syllables.
TEST(PromotionsWholeKey, LengthBoostMergeLiftsFullLengthAndLowersAtMostFourNearRows) {
  TkxLookupFixture fx;
  load_provider_rows(
      *fx.provider,
      TkxProviderRows{
          .lookup = {{u"nihao",
                      {rule_candidate(u"你", 900), rule_candidate(u"你好", 800), rule_candidate(u"拟好", 700, u"x"),
                       rule_candidate(u"你好吗", 600), rule_candidate(u"泥好", 500), rule_candidate(u"尼好", 400),
                       rule_candidate(u"倪好", 300), user_candidate(u"你们好啊", 200, u"")}}},
          .exact = {{u"woxihuanni",
                     {rule_candidate(u"我喜欢你", 600), with_dict_weight(rule_candidate(u"我喜欢呢", 500), 90),
                      rule_candidate(u"我喜", 800)}}}});
  TkxCandidateBuildContext& ctx = fx.set_up(u"nihao");
  // An entry unrelated to the key, which must still be there after the merge.
  TkxCandidateList list = {rule_candidate(u"好", 1)};
  merge_lookup_candidates_with_length_boost(ctx, list, u"nihao");
  // Single characters are never taken; four near rows are lowered by 220
  // (comments cleared), the fifth is left out; a user row is taken as it is.
  EXPECT_EQ(candidate_texts(list),
            (std::vector<std::u16string>{u"好", u"你好", u"拟好", u"你好吗", u"泥好", u"你们好啊"}));
  // 800 - 220. The length matches the key exactly, but with two syllables the row is treated as a
  // near one and not raised.
  EXPECT_EQ(find_candidate(list, u"你好")->score, 580);
  EXPECT_TRUE(find_candidate(list, u"拟好")->comment.empty());
  // Four characters are too many for a near row of a two-syllable key, so this one gets in by its
  // user source, with its score untouched.
  EXPECT_EQ(find_candidate(list, u"你们好啊")->score, 200);

  // Four syllables: the full-length exact rows gain 520 and keep their weight.
  list.clear();
  merge_lookup_candidates_with_length_boost(ctx, list, u"woxihuanni");
  merge_lookup_candidates_with_length_boost(ctx, list, u"woxihuanni");  // the cache keeps the provider's scores
  ASSERT_NE(find_candidate(list, u"我喜欢你"), nullptr);
  // 600 + 520. If the raise had been written back into the cache, the second merge would have
  // started from 1120 and reached 1640.
  EXPECT_EQ(find_candidate(list, u"我喜欢你")->score, 1120);
  EXPECT_EQ(find_candidate(list, u"我喜欢你")->dict_weight, 600);
  EXPECT_EQ(find_candidate(list, u"我喜欢呢")->score, 1020);
  // The weight given with the row is kept; the score of 500 must not replace it.
  EXPECT_EQ(find_candidate(list, u"我喜欢呢")->dict_weight, 90);
  EXPECT_EQ(find_candidate(list, u"我喜"), nullptr);  // two characters are not near four
  // Reads the cache entry itself, which must still hold the provider's score after two merges. The
  // prefix keeps exact lookups apart from general ones for the same key.
  EXPECT_EQ(fx.e().lookup_caches.m_build_lookup_cache.at(u"#exact#woxihuanni")[0].score, 600);
}

// The eight valid rows score 100 to 107, so the six kept must be those from 102 to 107.
TEST(PromotionsWholeKey, FullLengthExactMergeTakesTheBestSix) {
  TkxCandidateList rows;
  for (char16_t c = u'一'; rows.size() < 8; ++c)
    rows.push_back(rule_candidate(std::u16string(u"我喜欢") + c, 100 + static_cast<std::int32_t>(rows.size())));
  // These two have the highest scores but the wrong length or a comment. If they were filtered
  // after the cut and not before it, they would take two of the six places.
  rows.push_back(rule_candidate(u"我喜欢你呀", 900));
  rows.push_back(rule_candidate(u"我喜欢呢", 900, u"ne"));
  struct Case {
    const char* note;
    std::u16string key;
    std::size_t added;
  };
  const Case cases[] = {
      {"four syllables: six full-length complete rows", u"woxihuanni", 6},
      {"two syllables: unchanged", u"nihao", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{c.key, rows}}});
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    TkxCandidateList list = {rule_candidate(u"我", 1)};
    merge_full_length_exact_candidates(ctx, list, c.key);
    // The first entry is the one already in the list, which is why the count is one more than the
    // rows added and the loop below starts at 1.
    ASSERT_EQ(list.size(), 1 + c.added);
    for (std::size_t i = 1; i < list.size(); ++i) {
      EXPECT_GE(list[i].score, 840 + 102) << u8(list[i].text);  // the two weakest are cut
      EXPECT_TRUE(list[i].has_dict_weight);
      // The rows came without a weight, so it must equal the score from before the 840 was added.
      EXPECT_EQ(list[i].dict_weight, list[i].score - 840);
    }
  }
}

// Covers the predicate on the key itself: two equal halves count, in mixed case and for the
// single-letter syllable a as well, while three repeats, an unfinished second half and an empty
// key do not.
TEST(PromotionsWholeKey, ReduplicatedKeys) {
  struct Case {
    std::u16string key;
    bool reduplicated;
  };
  const Case cases[] = {
      {u"mama", true},   {u"haohao", true}, {u"MaMa", true},    {u"aa", true},
      {u"nihao", false}, {u"mam", false},   {u"mamama", false}, {u"", false},
  };
  TkxLookupFixture fx;
  TkxCandidateBuildContext& ctx = fx.set_up(u"mama");
  for (const Case& c : cases) EXPECT_EQ(is_reduplicated_syllable_key(ctx, c.key), c.reduplicated) << u8(c.key);
}

// 妈妈 starts at index 6. 马马 scores higher but has a comment, and 哈哈 qualifies but scores lower, so
// neither may be chosen.
TEST(PromotionsWholeKey, ReduplicatedCandidateMovesUpToItsSlot) {
  const TkxCandidateList incoming = {
      rule_candidate(u"a", 9),    rule_candidate(u"b", 8),           rule_candidate(u"c", 7),
      rule_candidate(u"d", 6),    rule_candidate(u"e", 5),           rule_candidate(u"f", 4),
      rule_candidate(u"妈妈", 3), rule_candidate(u"马马", 10, u"x"), rule_candidate(u"哈哈", 2)};
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t limit;
    std::vector<std::u16string> expected;
  };
  // A limit of 9 and a limit of 0 give the same result, because 0 stands for the length of the
  // list, which is 9 here. The entries passed on the way keep their order.
  const Case cases[] = {
      {"limit 9: up to index 4", u"mama", 9, {u"a", u"b", u"c", u"d", u"妈妈", u"e", u"f", u"马马", u"哈哈"}},
      {"limit 3: up to index 2", u"mama", 3, {u"a", u"b", u"妈妈", u"c", u"d", u"e", u"f", u"马马", u"哈哈"}},
      {"limit 0 takes the list length", u"mama", 0, {u"a", u"b", u"c", u"d", u"妈妈", u"e", u"f", u"马马", u"哈哈"}},
      {"not a reduplicated key", u"nihao", 9, {u"a", u"b", u"c", u"d", u"e", u"f", u"妈妈", u"马马", u"哈哈"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fx;
    const TkxPassCase pass_case{c.note, c.key, {}, incoming, c.expected};
    EXPECT_EQ(run_pass_case(fx, pass_case,
                            [&](TkxCandidateBuildContext& ctx, TkxCandidateList& l) {
                              promote_reduplicated_candidate(ctx, l, c.limit);
                            }),
              c.expected)
        << c.note;
  }
  // A doubled text already above its slot stays.
  TkxLookupFixture fx;
  // The limit of 9 is cut to the list length of 3, giving slot 2. 妈妈 is at index 0, and moving it
  // to its slot would be a step down.
  TkxCandidateList list = {rule_candidate(u"妈妈", 1), rule_candidate(u"a", 9), rule_candidate(u"b", 8)};
  promote_reduplicated_candidate(fx.set_up(u"mama"), list, 9);
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"妈妈", u"a", u"b"}));
}

}  // namespace
}  // namespace kx
