/*
 * Checks how a list of candidates is reordered by segment paths, how the bonuses and penalties
 * behind that order are computed, which lexicon completions are collected for a short key, and
 * when a place alias loses the top. Tests share one pattern: fill the fixture's provider with
 * words, call set_up with a composition to get the build context, put a list and its paths into
 * the engine state, run one function and compare the resulting order. The functions work on that
 * engine state, so the expectations read the list, the paths and the short-query fields back from
 * it.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_host_driver.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/sorting/kx_sorting_prefix_rerank.h"
#include "engine/sources/kx_sources_four_syllable.h"

namespace kx {
namespace {

using testing::texts_of;
using testing::TkxLookupFixture;

using Texts = std::vector<std::u16string>;

// Five syllables: ni men hao ma ya.
constexpr const char16_t* kx_five = u"nimenhaomaya";

// The list as m_candidates with its parallel segment paths.
void put_list(TkxLookupFixture& f, TkxCandidateList list, TkxStringArray paths) {
  // Both lists are replaced whole, so a test can call this again in the same fixture. The paths
  // may be fewer than the candidates; the place alias tests use that.
  f.e().candidates.m_candidates = std::move(list);
  f.e().segment_paths.m_candidate_segment_paths = std::move(paths);
}

// The weaker text comes first in each list, so an unchanged order shows that the rerank declined
// the key. At three syllables the 5000-point text has to overtake the 1000-point one; at one and
// two syllables it must stay second.
TEST(LookupPrefixRerank, OnlyKeysOfThreeToTwentyFourSyllablesAreReranked) {
  struct Case {
    const char16_t* composition;
    std::int32_t units;
  } cases[] = {{u"nihao", 2}, {u"nihaoma", 3}, {u"wo", 1}};
  for (const Case& c : cases) {
    TkxLookupFixture f;
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    // Each text has as many characters as the key has syllables and is its own one-segment path,
    // so only the syllable count differs between the cases.
    const std::u16string weak(static_cast<std::size_t>(c.units), u'甲');
    const std::u16string strong(static_cast<std::size_t>(c.units), u'乙');
    put_list(f, {rule_candidate(weak, 1000), rule_candidate(strong, 5000)}, {weak, strong});
    rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
    const Texts expected = c.units >= 3 ? Texts{strong, weak} : Texts{weak, strong};
    EXPECT_EQ(texts_of(f.e().candidates.m_candidates), expected) << u8(c.composition);
  }

  // 25 syllables: the same list stays as it is.
  TkxLookupFixture f;
  // Twenty-five times ta is one syllable beyond the upper limit. The assertion on syllable_count
  // makes sure the key was split that way, as otherwise an unchanged list would prove nothing.
  std::u16string key;
  for (int i = 0; i < 25; ++i) key += u"ta";
  TkxCandidateBuildContext& ctx = f.set_up(key);
  ASSERT_EQ(ctx.syllable_count, 25);
  const std::u16string weak(25, u'甲');
  const std::u16string strong(25, u'乙');
  put_list(f, {rule_candidate(weak, 1000), rule_candidate(strong, 5000)}, {weak, strong});
  rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (Texts{weak, strong}));
}

// Just one entry is complete for five syllables. The others are partials, too short, or still
// carry a rest, like the five-character text with the comment x, and they must keep their order
// below the one that moves up.
TEST(LookupPrefixRerank, ACompleteCandidateOvertakesAPartialTop) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(kx_five);
  put_list(f,
           {rule_candidate(u"你们", 9000, u"haomaya"), rule_candidate(u"甲", 800, u"menhaomaya"),
            rule_candidate(u"乙乙乙乙", 700), rule_candidate(u"丙丙丙丙丙", 600, u"x"), rule_candidate(u"丁", 500),
            rule_candidate(u"你们好吗呀", 400)},
           {u"", u"", u"", u"", u"", seg_path({u"你们", u"好吗呀"})});
  rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
  const TkxEngineState& e = f.e();
  EXPECT_EQ(texts_of(e.candidates.m_candidates),
            (Texts{u"你们好吗呀", u"你们", u"甲", u"乙乙乙乙", u"丙丙丙丙丙", u"丁"}));
  // Moved from below the old top's score: exactly 1024 above it.
  EXPECT_EQ(e.candidates.m_candidates[0].score, 9000 + 1024);
  // The raised score is written to the dictionary weight too, so both values agree after the move.
  EXPECT_TRUE(e.candidates.m_candidates[0].has_dict_weight);
  EXPECT_EQ(e.candidates.m_candidates[0].dict_weight, 9000 + 1024);
  EXPECT_TRUE(e.segment_paths.m_candidate_segment_paths[0].empty());  // the parallel paths are not moved
  // The position -1 names no slot of the parallel list, so the path has to be found through the
  // candidate itself. This is what keeps the path reachable although the parallel paths stay where
  // they were.
  EXPECT_EQ(get_candidate_segment_path(e, e.candidates.m_candidates[0], -1), seg_path({u"你们", u"好吗呀"}));
}

// Both paths have two segments of three and two characters, so segment count cancels out and only
// the scores differ. Divisions drop the fraction: 1000 / 32 gives 31. A lead of 240 is not enough,
// one of 241 is.
TEST(LookupPrefixRerank, TheMarginDecidesWhetherTheTopMoves) {
  struct Case {
    std::int32_t second_score;
    bool moves;
  } cases[] = {
      // value = score / 32 + score - 120 x 2 segments; the top's is 1000 / 32 + 1000 - 240 = 791.
      {1200, false},  // 37 + 1200 - 240 = 997: ahead by 206
      {1233, false},  // 38 + 1233 - 240 = 1031: ahead by exactly 240
      {1234, true},   // 38 + 1234 - 240 = 1032: ahead by 241
  };
  for (const Case& c : cases) {
    TkxLookupFixture f;
    TkxCandidateBuildContext& ctx = f.set_up(kx_five);
    put_list(f, {rule_candidate(u"甲甲甲乙乙", 1000), rule_candidate(u"丙丙丁丁丁", c.second_score)},
             {seg_path({u"甲甲甲", u"乙乙"}), seg_path({u"丙丙", u"丁丁丁"})});
    rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
    EXPECT_EQ(f.e().candidates.m_candidates[0].text, c.moves ? u"丙丙丁丁丁" : u"甲甲甲乙乙") << c.second_score;
    if (c.moves) {
      EXPECT_EQ(f.e().candidates.m_candidates[0].score, c.second_score);  // above the top: kept
    }
  }
}

// By the formula of the margin test alone the first text leads: 93 + 3000 - 360 = 2733 against 30
// + 990 - 240 = 780. One segment less is therefore not enough, and the bonus for the
// four-character segment has to turn the order. The winner's 990 lies below the old top's 3000, so
// its score is raised.
TEST(LookupPrefixRerank, ALongWordAndFewerSegmentsOutweighAHigherScore) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(kx_five);
  put_list(f, {rule_candidate(u"甲乙丙丁戊", 3000), rule_candidate(u"子丑寅卯辰", 990)},
           {seg_path({u"甲乙", u"丙丁", u"戊"}), seg_path({u"子丑寅卯", u"辰"})});
  rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"子丑寅卯辰");
  EXPECT_EQ(f.e().candidates.m_candidates[0].score, 3000 + 1024);
}

// Every path goes through both bonus functions, which shows that they are independent: the last
// case earns the function character bonus and the long segment bonus at once. A five-character
// segment that fills the key earns 8000 more than a four-character one beside another segment.
TEST(LookupPrefixRerank, PathScores) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(kx_five);
  struct Case {
    std::u16string path;
    std::int32_t function_bonus;
    std::int32_t long_bonus;
  } cases[] = {
      {seg_path({u"很", u"好吃"}), 3500, 0},
      {seg_path({u"很", u"好"}), 0, 0},         // the word must be longer than one character
      {seg_path({u"你", u"好吃"}), 0, 0},       // not a head function character
      {seg_path({u"很", u"好", u"吃"}), 0, 0},  // exactly two segments
      {seg_path({u"甲乙丙丁", u"戊"}), 0, 50000},
      {seg_path({u"甲乙丙丁戊"}), 0, 58000},
      {seg_path({u"最", u"甲乙丙丁"}), 3500, 50000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(function_char_word_path_bonus(ctx, c.path), c.function_bonus) << u8(c.path);
    EXPECT_EQ(long_segment_path_bonus(ctx, c.path), c.long_bonus) << u8(c.path);
  }
  // Tests the characters one at a time, so the sum reaches 58 only if each listed character
  // qualifies. An extra character in the table would go unnoticed here.
  std::int32_t count = 0;
  for (
      char16_t ch : std::u16string_view(
          u"不与也了于仍从会全再别又只可向和在多大太好如对将小少就已并很想才把挺新无是更最未极没的真给老而能被要让超较还都非颇高"))
    count += is_head_function_char(std::u16string(1, ch)) ? 1 : 0;
  EXPECT_EQ(count, 58);
  EXPECT_FALSE(is_head_function_char(u"你"));
}

TEST(LookupPrefixRerank, SpanPenaltiesCompareASegmentWithTheBestWordOfItsSyllables) {
  TkxLookupFixture f;
  // Two words for the same syllables give the span a best weight of 900 and a weaker word of 100,
  // the gap of 800 that the penalty below is computed from.
  f.provider->m_exact[u"nimen"] = {fake_candidate(u"你们", 900), fake_candidate(u"尼们", 100)};
  f.provider->m_exact[u"nimenhao"] = {fake_candidate(u"尼们好", 300)};
  f.provider->m_exact[u"haomaya"] = {fake_candidate(u"好吗呀", 650)};
  f.provider->m_exact[u"haoma"] = {fake_candidate(u"号码", 700)};
  TkxCandidateBuildContext& ctx = f.set_up(kx_five);

  EXPECT_EQ(best_exact_span_weight(ctx, 0, 2, nullptr), 900);
  // With a text given, the function returns the weight of that very word in the span instead of
  // the best one.
  const std::u16string weak = u"尼们";
  EXPECT_EQ(best_exact_span_weight(ctx, 0, 2, &weak), 100);
  EXPECT_EQ(best_exact_span_weight(ctx, 3, 2, nullptr), kx_no_score);
  EXPECT_EQ(best_exact_span_weight(ctx, 4, 2, nullptr), kx_no_score);  // runs past the key

  // 尼们 is 800 below 你们: min(800 x 80 + 12000, 80000).
  EXPECT_EQ(weaker_segment_penalty(ctx, seg_path({u"尼们", u"好吗呀"})), 76000);
  // 你们 is the best word of its syllables and 好吗呀 the only one listed for its own, so neither
  // segment costs anything.
  EXPECT_EQ(weaker_segment_penalty(ctx, seg_path({u"你们", u"好吗呀"})), 0);
  // 尼们好 (300) under a strong two-character word (900).
  EXPECT_EQ(weak_three_char_segment_penalty(ctx, seg_path({u"尼们好", u"吗呀"})), 50000);
  // 好吗呀 (650) against 号码 (700): 700 < 650 + 180.
  EXPECT_EQ(weak_three_char_segment_penalty(ctx, seg_path({u"你们", u"好吗呀"})), 0);
  // The walk stops at a segment that runs past the key.
  EXPECT_EQ(weaker_segment_penalty(ctx, seg_path({u"甲乙丙丁戊己", u"尼们"})), 0);
}

// On score alone the second text would win clearly, 281 + 9000 - 240 = 9041 against 791. Its
// segment 尼们 lies 800 below 你们, which costs 76000 as in the test above, so the order holds.
TEST(LookupPrefixRerank, AWeakSegmentKeepsACandidateDown) {
  TkxLookupFixture f;
  f.provider->m_exact[u"nimen"] = {fake_candidate(u"你们", 900), fake_candidate(u"尼们", 100)};
  TkxCandidateBuildContext& ctx = f.set_up(kx_five);
  put_list(f, {rule_candidate(u"你们好吗呀", 1000), rule_candidate(u"尼们好吗呀", 9000)},
           {seg_path({u"你们", u"好吗呀"}), seg_path({u"尼们", u"好吗呀"})});
  rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"你们好吗呀");
}

TEST(LookupPrefixRerank, FourCharacterTextsNeedSplitSupport) {
  TkxLookupFixture f;
  // These words allow 你们 + 好吗 as two plus two, and 们好吗 as the tail of one plus three. 泥 is listed
  // for ni, so its rejection below cannot come from a missing word.
  f.provider->m_exact[u"nimen"] = {fake_candidate(u"你们", 900)};
  f.provider->m_exact[u"haoma"] = {fake_candidate(u"好吗", 900)};
  f.provider->m_exact[u"ni"] = {fake_candidate(u"泥", 900)};
  f.provider->m_exact[u"menhaoma"] = {fake_candidate(u"们好吗", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nimenhaoma");
  EXPECT_FALSE(four_char_text_lacks_split_support(ctx, u"你们好吗"));  // 你 + 们好吗
  EXPECT_TRUE(four_char_text_lacks_split_support(ctx, u"泥们好吗"));   // 1+3 needs a leading function character
  EXPECT_FALSE(four_char_text_lacks_split_support(ctx, u"我们好吗"));  // 1+3 after one
  EXPECT_TRUE(four_char_text_lacks_split_support(ctx, u"你门好马"));
  EXPECT_FALSE(four_char_text_lacks_split_support(ctx, u"你们好"));  // not four characters

  // An unsupported four-character text is never moved up; a user word is.
  for (TkxCandidateSource source : {cs_rule, cs_user}) {
    // The four-character text is complete and far ahead in score of a partial top, so without the
    // support check it would move up. The list is put in anew for each source because the previous
    // round may have reordered it.
    put_list(f, {rule_candidate(u"你们", 100, u"haoma"), rule_candidate(u"你门好马", 5000)},
             {u"", seg_path({u"你门", u"好马"})});
    // Set after put_list, which replaces the candidates and with them their source.
    f.e().candidates.m_candidates[1].source = source;
    rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
    EXPECT_EQ(f.e().candidates.m_candidates[0].text, source == cs_user ? u"你门好马" : u"你们") << source;
  }
}

// In both halves the second text has a far higher score and a path of a single segment, so an
// unchanged top shows that the rerank returned early. The first half uses a key made of initials
// only.
TEST(LookupPrefixRerank, NothingHappensWithoutAProviderOrOnANonFullPinyinKey) {
  TkxLookupFixture f;
  TkxCandidateBuildContext& ctx = f.set_up(u"nmhmy");
  put_list(f, {rule_candidate(u"甲甲甲甲甲", 100), rule_candidate(u"乙乙乙乙乙", 9000)},
           {u"甲甲甲甲甲", u"乙乙乙乙乙"});
  rerank_full_candidates_by_segment_path(ctx, f.e().candidates.m_candidates);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"甲甲甲甲甲");

  TkxCandidateBuildContext& five = f.set_up(kx_five);
  // The key is full pinyin this time and the provider is taken away after set_up, so nothing but
  // the absent provider can stop the rerank.
  detach_dictionary_provider(f.e());
  put_list(f, {rule_candidate(u"甲甲甲甲甲", 100), rule_candidate(u"乙乙乙乙乙", 9000)},
           {u"甲甲甲甲甲", u"乙乙乙乙乙"});
  rerank_full_candidates_by_segment_path(five, f.e().candidates.m_candidates);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"甲甲甲甲甲");
}

// --- Short exact lexicon completions ------------------------------------------------------

TkxOneKeyCompletion completion(const std::u16string& text, std::int32_t weight, const std::u16string& pinyin = u"",
                               TkxOneKeyCompletionSource source = okcs_base_exact) {
  // The helper takes pinyin and weight in the other order than completion_item, so that tests can
  // leave out the pinyin.
  return testing::completion_item(text, pinyin, weight, source);
}

TkxOneKeyCompletion long_completion(const std::u16string& text, std::int32_t weight, std::int32_t prior) {
  // The caller chooses the popularity, while the corpus score is the same for every long
  // completion and cannot decide between them.
  TkxOneKeyCompletion c = completion(text, weight);
  c.has_popularity_prior = true;
  c.popularity_prior = prior;
  c.corpus_score = 100;
  return c;
}

TEST(LookupPrefixRerank, LexiconCompletionsKeepExactKeysSixOthersAndTwoLongOnes) {
  TkxLookupFixture f;
  // The entries are deliberately out of order. By weight, 600 down to 100 fill the six places and
  // 你好嘛 with 50 drops out, as do the long completions. The second 你好吗 with 999 does not lift the
  // first: it still ranks by 500, behind 你好啊.
  TkxOneKeyCompletionList list = {
      completion(u"你好", 10, u"nihao"),  // the key itself: always kept, first
      completion(u"你好吗", 500),
      completion(u"你好啊", 600),
      completion(u"你号", 900),
      completion(u"你好呀", 400),
      completion(u"你好呢", 300),
      completion(u"你好吧", 200),
      completion(u"你好哦", 100),
      completion(u"你好嘛", 50),
      long_completion(u"你好世界呀", 10, 200),
      long_completion(u"你好朋友们", 10, 300),
      long_completion(u"你好中国人", 10, 400),
      completion(u"你", 900),                            // shorter than the key
      completion(u"你好棒", 700, u"", okcs_user_exact),  // not a base entry
      completion(u"你好吗", 999),                        // collected already
  };
  f.provider->m_completions[u"nihao"] = list;
  // Mixed case in the composition; the recorded query is expected in lower case.
  TkxCandidateBuildContext& ctx = f.set_up(u"NiHao");
  record_short_exact_lexicon_completions(ctx, {rule_candidate(u"你号", 10)});
  const TkxEngineState& e = f.e();
  EXPECT_EQ(e.short_query.m_short_exact_lexicon_completion_query, u"nihao");
  // 你号 is a complete candidate of the key's length already in the list.
  EXPECT_EQ(e.short_query.m_short_exact_lexicon_completion_texts,
            (Texts{u"你好", u"你好啊", u"你好吗", u"你好呀", u"你好呢", u"你好吧", u"你好哦"}));
  ASSERT_EQ(e.short_query.m_short_exact_lexicon_completion_candidates.size(), 7u);
  const TkxCandidate& first = e.short_query.m_short_exact_lexicon_completion_candidates[0];
  EXPECT_TRUE(first.comment.empty());
  EXPECT_EQ(first.source, cs_rule);
  EXPECT_TRUE(first.has_dict_weight);
  EXPECT_EQ(first.dict_weight, 10);
  EXPECT_TRUE(is_short_exact_lexicon_completion_text(f.e(), u"nihao", u"你好哦"));

  // With room left, at most two long completions, the most popular first.
  list.erase(list.begin() + 3, list.begin() + 9);
  f.provider->m_completions[u"nihao"] = list;
  // The same context is used again, so this also checks that a second run replaces the first
  // collection instead of adding to it.
  record_short_exact_lexicon_completions(ctx, {});
  EXPECT_EQ(e.short_query.m_short_exact_lexicon_completion_texts,
            (Texts{u"你好", u"你好啊", u"你好吗", u"你好中国人", u"你好朋友们"}));
}

TEST(LookupPrefixRerank, AFailedCompletionLookupLeavesTheCollectionEmpty) {
  TkxLookupFixture f;
  f.provider->m_completions[u"nihao"] = {completion(u"你好吗", 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  record_short_exact_lexicon_completions(ctx, {});
  // Proves that there is something to clear before the lookup is made to fail; without it the
  // empty lists below would say little.
  ASSERT_EQ(f.e().short_query.m_short_exact_lexicon_completion_texts.size(), 1u);
  f.provider->m_fail_completions = true;
  record_short_exact_lexicon_completions(ctx, {});
  // The query is recorded even though the lookup failed, so an empty collection still belongs to
  // this key.
  EXPECT_EQ(f.e().short_query.m_short_exact_lexicon_completion_query, u"nihao");
  EXPECT_TRUE(f.e().short_query.m_short_exact_lexicon_completion_texts.empty());
  EXPECT_TRUE(f.e().short_query.m_short_exact_lexicon_completion_candidates.empty());

  TkxCandidateBuildContext& single = f.set_up(u"ni");
  // The lookup works again here, which leaves the single syllable as the reason for the empty
  // query.
  f.provider->m_fail_completions = false;
  record_short_exact_lexicon_completions(single, {});
  EXPECT_TRUE(f.e().short_query.m_short_exact_lexicon_completion_query.empty());  // one syllable: nothing
}

// --- Place alias on top ----------------------------------------------------------------------

TEST(LookupPrefixRerank, ALowEvidencePlaceAliasGivesWayToAStrongerCompleteCandidate) {
  TkxLookupFixture f;
  f.provider->m_admin_aliases.insert(join_key({u"nihao", u"尼豪"}));
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  // The partial with 9000 is passed over and 拟好 is weaker than the alias, so the search has to go
  // on to the last entry. Only three paths are given for four candidates on purpose.
  put_list(f,
           {rule_candidate(u"尼豪", 500), rule_candidate(u"你", 9000, u"hao"), rule_candidate(u"拟好", 400),
            rule_candidate(u"你好", 900)},
           {u"p0", u"p1", u"p2"});
  // Makes sure that the rank scores, not only the raw scores, put 你好 above the alias; the expected
  // move depends on it.
  ASSERT_GT(candidate_rank_score(f.e(), f.e().candidates.m_candidates[3]),
            candidate_rank_score(f.e(), f.e().candidates.m_candidates[0]));
  demote_admin_place_alias_top(ctx, f.e().candidates.m_candidates);
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (Texts{u"你好", u"尼豪", u"你", u"拟好"}));
  // Position 3 lies beyond the paths: the rest moves down, the top gets an empty path.
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths, (Texts{u"", u"p0", u"p1"}));

  // With a path for every candidate, the path of the promoted one travels to the front with it.
  put_list(f, {rule_candidate(u"尼豪", 500), rule_candidate(u"你好", 900)}, {u"p0", u"p1"});
  demote_admin_place_alias_top(ctx, f.e().candidates.m_candidates);
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths, (Texts{u"p1", u"p0"}));
}

TEST(LookupPrefixRerank, ThePlaceAliasStaysWhenNothingCompleteBeatsIt) {
  TkxLookupFixture f;
  f.provider->m_admin_aliases.insert(join_key({u"nihao", u"尼豪"}));
  // A second alias for the same key, so that 泥豪 cannot replace 尼豪 in spite of its 9000 points.
  f.provider->m_admin_aliases.insert(join_key({u"nihao", u"泥豪"}));
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  const TkxCandidateList cases[] = {
      {rule_candidate(u"尼豪", 5000), rule_candidate(u"你好", 100)},        // weaker complete candidate
      {rule_candidate(u"尼豪", 500), rule_candidate(u"你", 9000, u"hao")},  // only a partial is stronger
      {rule_candidate(u"尼豪", 500), rule_candidate(u"泥豪", 9000)},        // another alias
      {rule_candidate(u"你好", 500), rule_candidate(u"尼豪", 100),
       rule_candidate(u"拟好", 9000)},  // the top is no alias
  };
  for (const TkxCandidateList& list : cases) {
    put_list(f, list, {});
    demote_admin_place_alias_top(ctx, f.e().candidates.m_candidates);
    EXPECT_EQ(texts_of(f.e().candidates.m_candidates), texts_of(list));
  }
}

}  // namespace
}  // namespace kx
