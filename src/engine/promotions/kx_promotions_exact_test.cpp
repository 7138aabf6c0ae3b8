/*
 * Checks the exact and partial promotion passes by the order of candidate texts they leave behind.
 * Most tests are tables: each row gets a fresh fixture, fills the provider's exact entries or
 * choice bonuses, runs one pass and compares the resulting texts. Tests that need a remembered
 * path, the debug notes or a candidate's fields set up the context themselves and call the pass
 * directly. Provider data has to be stored before the pass runs, since the pass reads it during
 * the call. Many numbers sit right at a threshold, so changing a constant in the passes means
 * reworking the rows.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/promotions/kx_promotions_exact.h"

namespace kx {
namespace {

using testing::run_pass_on;
using testing::TkxLookupFixture;

using Texts = std::vector<std::u16string>;

// A row of a pass that reads the exact entries of the whole key.
struct TkxExactKeyCase {
  // Printed with a failed comparison to tell which row broke.
  const char* note;
  std::u16string key;
  TkxCandidateList exact;  // the provider's exact entries of key (none: no row)
  TkxCandidateList incoming;
  Texts expected;
};

// Runs each row's incoming list through pass on a fresh fixture.
template <class Pass>
void expect_exact_key_cases(const std::vector<TkxExactKeyCase>& cases, Pass pass) {
  for (const TkxExactKeyCase& c : cases) {
    // A new fixture per row keeps provider entries of one row from reaching the next.
    TkxLookupFixture f(false);
    if (!c.exact.empty()) f.provider->m_exact[c.key] = c.exact;
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, pass), c.expected) << c.note;
  }
}

// --- Best exact complete promotion ---------------------------------------------------------

TEST(PromotionsBestExactComplete, ChoosesBetweenTheListAndTheExactEntries) {
  // The two user rows lie on opposite sides of the 512 margin: the entry given 10 cannot make up
  // for a list score of 900000, while the one given 5000000 easily passes 100. The last row ends
  // at the check for the chosen text already being on top, so the upper-case entry stays first
  // although the exact text also stands second.
  const std::vector<TkxExactKeyCase> cases = {
      {"a three-syllable key is never touched",
       u"xihuanni",
       {weighted_rule(u"喜欢你", 5000)},
       {rule_candidate(u"洗欢你", 100)},
       {u"洗欢你"}},
      {"no exact entries: nothing changes",
       u"woxihuanni",
       {},
       {rule_candidate(u"我", 10, u"xihuanni"), rule_candidate(u"我喜欢你", 100)},
       {u"我", u"我喜欢你"}},
      {"a rule exact winner is promoted over a stronger list candidate",
       u"woxihuanni",
       {weighted_rule(u"我喜欢你", 10)},
       {rule_candidate(u"窝喜欢你", 900000), rule_candidate(u"我喜欢你", 1)},
       {u"我喜欢你", u"窝喜欢你"}},
      {"a user exact winner loses to a much stronger list winner",
       u"woxihuanni",
       {user_candidate(u"我喜欢你", 10)},
       {rule_candidate(u"窝喜欢你", 900000), rule_candidate(u"我喜欢你", 1)},
       {u"窝喜欢你", u"我喜欢你"}},
      {"a user exact winner far above the list winner is promoted",
       u"woxihuanni",
       {user_candidate(u"我喜欢你", 5000000)},
       {rule_candidate(u"窝喜欢你", 100), rule_candidate(u"我喜欢你", 1)},
       {u"我喜欢你", u"窝喜欢你"}},
      {"a missing exact winner is inserted",
       u"woxihuanni",
       {weighted_rule(u"我喜欢你", 10, -5, u"")},
       {rule_candidate(u"我", 10, u"xihuanni")},
       {u"我喜欢你", u"我"}},
      {"the chosen text already on top in another letter case",
       u"woxihuanni",
       {weighted_rule(u"ab喜欢", 10)},
       {rule_candidate(u"AB喜欢", 1), rule_candidate(u"ab喜欢", 5)},
       {u"AB喜欢", u"ab喜欢"}},
  };
  expect_exact_key_cases(cases, promote_best_exact_complete_candidate);
  // The inserted copy has no comment and a negative score raised to 0.
  TkxLookupFixture f(false);
  f.provider->m_exact[u"woxihuanni"] = {weighted_rule(u"我喜欢你", 10, -5)};
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxCandidateList list = {rule_candidate(u"我", 10, u"xihuanni")};
  promote_best_exact_complete_candidate(ctx, list);
  // Fatal on failure because the lines below read the front entry.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.front().score, 0);
  EXPECT_TRUE(list.front().comment.empty());
  // Only the comment and a negative score are altered in the copy; the dictionary weight comes
  // through.
  EXPECT_EQ(list.front().dict_weight, 10);
}

TEST(PromotionsBestExactComplete, APathWithAWrongWordLosesToAnyOtherFullLengthCandidate) {
  // 我洗欢你 is assembled as 我|洗欢|你; the dictionary's first two-character
  // word of xihuan is 喜欢, so the path is unmatched and the candidate loses
  // 240000 (and, not being a learned or user choice, cannot win as an exact
  // entry either).
  for (const bool dictionary_agrees : {false, true}) {
    TkxLookupFixture f(false);
    f.provider->m_exact[u"woxihuanni"] = {weighted_rule(u"我洗欢你", 10)};
    // The leading single character leaves huan over, so it must be skipped as incomplete. 洗欢 is
    // last in both rounds, which shows that merely being among the entries does not make a segment
    // match.
    f.provider->m_lookup[u"xihuan"] = {rule_candidate(u"喜", 10, u"huan"),
                                       weighted_rule(dictionary_agrees ? u"洗欢" : u"喜欢", 900),
                                       weighted_rule(u"洗欢", 100)};
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
    // Has to be stored before the pass, which looks the path up by candidate.
    remember_candidate_segment_path(f.e(), u"我洗欢你", u"", seg_path({u"我", u"洗欢", u"你"}), 200000);
    // By score alone the first entry would win by far; the deduction takes 200000 down to -40000,
    // below 1000.
    TkxCandidateList list = {rule_candidate(u"我洗欢你", 200000), rule_candidate(u"我喜欢你", 1000)};
    promote_best_exact_complete_candidate(ctx, list);
    // When the dictionary agrees, the exact entry 我洗欢你 is a valid winner and, not being a user
    // word, needs no margin over the list. Otherwise it is dropped and the list's best remains.
    const Texts expected = dictionary_agrees ? Texts{u"我洗欢你", u"我喜欢你"} : Texts{u"我喜欢你", u"我洗欢你"};
    EXPECT_EQ(candidate_texts(list), expected) << dictionary_agrees;
  }
}

// --- Ranked partial phrase promotion ----------------------------------------------------------

TEST(PromotionsRankedPartial, RanksPartialsByStrengthAndReliability) {
  // "nihaom" is not full pinyin: no head terms, rank = strength + 64 per
  // character - 32 per comment syllable (here +96).
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
    bool expected_result;
    Texts expected;
  };
  // The rows for 1256 and 1257 test the lead of more than 256 that an unreliable entry needs over
  // a reliable one, and those for 904 and 903 the 96 a reliable one may trail. In the last row
  // both ranks are 1096: 1096 + 64 - 64 for one character with two syllables left, and 1000 + 128
  // - 32 for two characters with one left.
  const Case cases[] = {
      {"complete candidates only",
       u"nihaom",
       {rule_candidate(u"你好吗", 900), rule_candidate(u"你好", 800)},
       false,
       {u"你好吗", u"你好"}},
      {"a comment covering every syllable is never chosen",
       u"nihaom",
       {rule_candidate(u"你好吗", 900), rule_candidate(u"你", 5000, u"nihaom")},
       false,
       {u"你好吗", u"你"}},
      {"a user partial of rank 1000 keeps the top against 1256",
       u"nihaom",
       {user_candidate(u"你好", 904, u"m"), rule_candidate(u"拟好", 1160, u"m")},
       true,
       {u"你好", u"拟好"}},
      {"and loses to 1257",
       u"nihaom",
       {user_candidate(u"你好", 904, u"m"), rule_candidate(u"拟好", 1161, u"m")},
       true,
       {u"拟好", u"你好"}},
      {"a weighted partial of rank 904 replaces an unweighted best of 1000",
       u"nihaom",
       {rule_candidate(u"拟好", 904, u"m"), weighted_rule(u"你好", 808, 0, u"m")},
       true,
       {u"你好", u"拟好"}},
      {"one of 903 does not",
       u"nihaom",
       {rule_candidate(u"拟好", 904, u"m"), weighted_rule(u"你好", 807, 0, u"m")},
       true,
       {u"拟好", u"你好"}},
      {"equal rank: more characters win",
       u"nihaom",
       {rule_candidate(u"你", 1096, u"haom"), rule_candidate(u"你好", 1000, u"m")},
       true,
       {u"你好", u"你"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The pass is wrapped so that its return value is checked too, since the surrounding
    // comparison sees only the texts. A minimum of 1 admits single characters.
    const auto pass = [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
      EXPECT_EQ(promote_ranked_partial_phrase(ctx, list, 1), c.expected_result) << c.note;
    };
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, pass), c.expected) << c.note;
  }
}

TEST(PromotionsRankedPartial, EightSyllableKeysNeedThreeCharacterHeads) {
  const std::u16string key8 = u"woxihuannichipingguoa";
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(key8);
  // The length rule starts at eight syllables, so the test would prove nothing if the key were
  // split differently.
  ASSERT_EQ(ctx.syllable_count, 8);
  // Heads of one and two characters are both refused, so the call returns false and must leave the
  // order alone.
  const TkxCandidateList incoming = {rule_candidate(u"我", 10, u"xihuannichipingguoa"),
                                     rule_candidate(u"我喜", 900, u"huannichipingguoa")};
  TkxCandidateList list = incoming;
  EXPECT_FALSE(promote_ranked_partial_phrase(ctx, list, 1));
  EXPECT_EQ(candidate_texts(list), candidate_texts(incoming));
  list = {rule_candidate(u"我", 10, u"xihuannichipingguoa"), rule_candidate(u"我喜欢", 900, u"nichipingguoa")};
  // The wrapper refuses eight syllables even though a three-character head is present. The list
  // stays as it was, so the direct call below starts from the same order and succeeds.
  EXPECT_FALSE(promote_ranked_partial_unless_weak_complete(ctx, list, 1));
  EXPECT_EQ(list.front().text, u"我");
  EXPECT_TRUE(promote_ranked_partial_phrase(ctx, list, 1));
  EXPECT_EQ(list.front().text, u"我喜欢");
}

TEST(PromotionsRankedPartial, HeadWordAndDictionaryWindowsShowInTheRank) {
  // nihaoma: the head 你好 agrees with the dictionary's first two-syllable
  // word (+5200) and its window is an exact word of score 5000 (+3000 +
  // 625); 拟好 disagrees (-7000). Strength 500, +128 for two characters, -32
  // for one comment syllable.
  TkxLookupFixture f(true);
  f.provider->m_exact[u"nihao"] = {weighted_rule(u"你好", 5000, 5000)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
  // The pass appends to this text, so earlier content would spoil the exact comparison.
  f.e().last_lookup.m_last_full_path_debug_info.clear();
  TkxCandidateList list = {rule_candidate(u"拟好", 500, u"ma"), rule_candidate(u"你好", 500, u"ma")};
  EXPECT_TRUE(promote_ranked_partial_phrase(ctx, list, 2));
  EXPECT_EQ(candidate_texts(list), (Texts{u"你好", u"拟好"}));
  // 500 + 128 - 32 - 7000 = -6404 for 拟好, whose two-character window adds no further penalty. 500
  // + 128 - 32 + 5200 + 3625 = 9421 for 你好. raw is 0 because no path score was found, while the
  // strength of 500 still counts in the rank.
  EXPECT_EQ(u8(f.e().last_lookup.m_last_full_path_debug_info),
            " prank[0]=拟好/ma hs=2 ts=1 rank=-6404 raw=0 rel=0 prank[1]=你好/ma hs=2 ts=1 rank=9421 raw=0 rel=0");
}

// --- Short exact promotion and merge ---------------------------------------------------------

TEST(PromotionsShortExact, StrongestWeightedCompleteLeads) {
  struct Case {
    const char* note;
    std::u16string key;
    std::int32_t top_choice_bonus;  // provider bonus of the top's text
    TkxCandidateList incoming;
    Texts expected;
  };
  // In the second row two entries tie on weight 900 and score 2, so the earlier one leads and the
  // others keep their order. The rows with bonus 200 and 199 mark both sides of the limit for a
  // user top. The last key is too long for the pass, which handles two to four syllables.
  const Case cases[] = {
      {"a weighted complete top stays",
       u"nihao",
       0,
       {weighted_rule(u"拟好", 10), weighted_rule(u"你好", 900)},
       {u"拟好", u"你好"}},
      {"the highest dictionary weight, then score, earlier on ties",
       u"nihao",
       0,
       {rule_candidate(u"你", 5000, u"hao"), weighted_rule(u"拟好", 900, 1), weighted_rule(u"你好", 900, 2),
        weighted_rule(u"泥好", 900, 2)},
       {u"你好", u"你", u"拟好", u"泥好"}},
      {"a user top chosen for the key (bonus 200) stays",
       u"nihao",
       200,
       {user_candidate(u"拟好", 10), weighted_rule(u"你好", 900)},
       {u"拟好", u"你好"}},
      {"bonus 199 does not hold it",
       u"nihao",
       199,
       {user_candidate(u"拟好", 10), weighted_rule(u"你好", 900)},
       {u"你好", u"拟好"}},
      {"a five-syllable key",
       u"woxihuannima",
       0,
       {rule_candidate(u"我", 10, u"xihuannima"), weighted_rule(u"我喜欢你吗", 900)},
       {u"我", u"我喜欢你吗"}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    // The bonus is stored under the key joined with the top's text. A row with 0 stores nothing.
    if (c.top_choice_bonus != 0)
      f.provider->m_query_choice_bonus[join_key({c.key, c.incoming.front().text})] = c.top_choice_bonus;
    EXPECT_EQ(run_pass_on(f, c.key, c.incoming, promote_strongest_short_exact_candidate), c.expected) << c.note;
  }
}

TEST(PromotionsShortExact, MergesTheBestThreeExactWordsIntoTheFront) {
  // 你好 appears twice so that the second one has to be dropped as a duplicate, and 倪好 is the fourth
  // distinct word, beyond the three that are kept.
  const TkxCandidateList exact = {weighted_rule(u"你好", 900), weighted_rule(u"拟好", 800), weighted_rule(u"你好", 790),
                                  weighted_rule(u"泥好", 700), weighted_rule(u"倪好", 600)};
  TkxCandidateList late;  // twelve three-character entries, then a word
  // Each of these is refused for its length but still uses one of the 12 places read, so the
  // strong word behind them is not reached.
  for (int i = 0; i < 12; ++i) late.push_back(weighted_rule(u"你好吗", 900 - i));
  late.push_back(weighted_rule(u"你好", 5000));
  // In the second row 好好 has full length but a learned value of 0, so it cannot hold the top. In
  // the third, 泥好 leaves its old place and ends up behind the two better words.
  const std::vector<TkxExactKeyCase> cases = {
      {"a top matching the best word keeps its place",
       u"nihao",
       exact,
       {rule_candidate(u"你好", 5), rule_candidate(u"你", 10, u"hao")},
       {u"你好", u"拟好", u"泥好", u"你"}},
      {"a complete top without learned value goes below",
       u"nihao",
       exact,
       {rule_candidate(u"好好", 5), rule_candidate(u"你", 10, u"hao")},
       {u"你好", u"拟好", u"泥好", u"好好", u"你"}},
      {"a word further down is moved, not duplicated",
       u"nihao",
       exact,
       {rule_candidate(u"你", 10, u"hao"), user_candidate(u"泥好", 3)},
       {u"你好", u"拟好", u"泥好", u"你"}},
      {"a word at the thirteenth place is never merged", u"nihao", late, {rule_candidate(u"你", 10, u"hao")}, {u"你"}},
      {"a five-syllable key",
       u"woxihuannima",
       {weighted_rule(u"我喜欢你吗", 900)},
       {rule_candidate(u"我", 10, u"xihuannima")},
       {u"我"}},
  };
  expect_exact_key_cases(cases, merge_short_exact_candidates);
  // The moved entry keeps its own record.
  TkxLookupFixture f(false);
  f.provider->m_exact[u"nihao"] = exact;
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxCandidateList list = {rule_candidate(u"你", 10, u"hao"), user_candidate(u"泥好", 3)};
  merge_short_exact_candidates(ctx, list);
  const TkxCandidate* moved = find_candidate(list, u"泥好");
  // Fatal on failure because the pointer is dereferenced next.
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->source, cs_user);
  // The exact entry of this word weighs 700, so a score of 3 shows that the list's record was
  // moved and not the provider's copy.
  EXPECT_EQ(moved->score, 3);
}

TEST(PromotionsShortExact, LearnedChoicesOrderTheMergedWords) {
  TkxLookupFixture f(false);
  f.provider->m_exact[u"nihao"] = {weighted_rule(u"你好", 900), weighted_rule(u"拟好", 800),
                                   weighted_rule(u"泥好", 700), weighted_rule(u"倪好", 600)};
  // A bonus of 10 is worth 20 * 10 + 50000 = 50200, which lifts the weakest word from 600 to 50800
  // and past 900.
  f.provider->m_query_choice_bonus[join_key({u"nihao", u"倪好"})] = 10;
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  // Starting from an empty list also covers the case without a top to compare: the words go in
  // from position 0.
  TkxCandidateList list;
  merge_short_exact_candidates(ctx, list);
  // 泥好 with 700 is now the fourth and falls to the limit of three.
  EXPECT_EQ(candidate_texts(list), (Texts{u"倪好", u"你好", u"拟好"}));
}

}  // namespace
}  // namespace kx
