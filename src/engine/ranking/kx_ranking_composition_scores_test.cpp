/*
 * Checks the character tables, composition scores, path shapes and primary-word verdicts against a
 * few dictionary entries set by hand. Where a query matters, query() parses its syllables first,
 * and the functions are then called directly on built candidates and paths. Because verdicts are
 * cached, the order of steps counts: entries have to be in place before the first call that judges
 * a text, and two tests change them afterwards on purpose to show that the first answer stands.
 */
#include "engine/ranking/kx_ranking_composition_scores.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayCompositionScores, TheCharacterTablesFollowTheVariant) {
  TkxDisplayFixture f(false);
  EXPECT_EQ(tail_syllable_char(f.e().settings.m_config, u"ma"), u"吗");
  // The syllable a is not in the tail table, and an unlisted syllable gives an empty string.
  EXPECT_EQ(tail_syllable_char(f.e().settings.m_config, u"a"), u"");
  EXPECT_EQ(measure_word_char(f.e().settings.m_config, u"hui"), u"回");
  // The ordinal table has no hui or xia.
  EXPECT_EQ(ordinal_measure_word_char(f.e().settings.m_config, u"hui"), u"");
  EXPECT_EQ(ordinal_measure_word_char(f.e().settings.m_config, u"ye"), u"页");
  EXPECT_EQ(numeral_syllable_char(f.e().settings.m_config, u"liang"), u"两");
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_EQ(tail_syllable_char(f.e().settings.m_config, u"ma"), u"嗎");
  EXPECT_EQ(measure_word_char(f.e().settings.m_config, u"ge"), u"個");
  EXPECT_EQ(numeral_syllable_char(f.e().settings.m_config, u"liang"), u"兩");
}

TEST(DisplayCompositionScores, TheTailScoreRewardsTheTailCharacterUnlessTheDictionarySaysOtherwise) {
  struct Case {
    const char* note;
    std::u16string text;
    bool pair_word;   // 好马 is an exact word of hao ma
    bool whole_word;  // 你好吗 is an exact word of the whole key
    std::int32_t score;
  };
  // The last two rows differ by the whole-key word alone: 好马 brings the score to 0, then 你好吗 over
  // three syllables contradicts the text and takes it back to -16000.
  const Case cases[] = {
      {"ends in the tail character", u"你好吗", false, false, 16000},
      {"ends in another character", u"你好马", false, false, -16000},
      {"the last pair is an exact word", u"你好马", true, false, 0},
      {"a longer span has other exact words", u"你好马", true, true, -16000},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    if (c.pair_word) f.p().m_exact[u"haoma"] = {weighted_rule(u"好马", 300)};
    if (c.whole_word) f.p().m_exact[u"nihaoma"] = {weighted_rule(u"你好吗", 900)};
    f.query(u"nihaoma");
    ASSERT_EQ(f.frame.syllable_count, 3);
    EXPECT_EQ(tail_char_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(c.text, 1)),
              c.score)
        << c.note;
  }
}

TEST(DisplayCompositionScores, TheTailScoreIsKeptForTheLookupAndSkipsPartials) {
  TkxDisplayFixture f(false);
  f.query(u"nihaoma");
  // 你好 leaves ma unread, so it is not complete: it scores 0 before the cache is touched, which the
  // empty map confirms.
  EXPECT_EQ(
      tail_char_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"你好", 1, u"ma")),
      0);
  EXPECT_TRUE(f.e().lookup_caches.m_lookup_display_feature_cache.empty());
  EXPECT_EQ(tail_char_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"你好马", 1)),
            -16000);
  // Evidence that arrives later does not change the verdict of this lookup.
  f.p().m_exact[u"haoma"] = {weighted_rule(u"好马", 300)};
  // Judged afresh, the text would now score 0, as 好马 has become an exact word.
  EXPECT_EQ(tail_char_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"你好马", 1)),
            -16000);
  // A query ending in a syllable without a tail character scores 0.
  f.query(u"nihaoa");
  EXPECT_EQ(tail_char_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"你好啊", 1)),
            0);
}

TEST(DisplayCompositionScores, TheNumeralScoreJudgesYiAndTheMeasureWordBeforeTheEnd) {
  TkxDisplayFixture f(false);
  // yi is at position 2 of five, inside the range 2 to 3 that is searched, and ge after it calls
  // for 个.
  f.query(u"womaiyigeba");
  ASSERT_EQ(f.frame.syllable_count, 5);
  EXPECT_EQ(numeral_measure_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame,
                                              rule_candidate(u"我买一个吧", 1)),
            22000);
  EXPECT_EQ(numeral_measure_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame,
                                              rule_candidate(u"我买衣歌吧", 1)),
            -22000);
  // The same 一个 earns nothing here because ba is left over and the candidate is not complete.
  EXPECT_EQ(numeral_measure_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame,
                                              rule_candidate(u"我买一个", 1, u"ba")),
            0);
  // Three syllables are below the minimum of four, so even a fitting 一个 scores 0.
  f.query(u"yigeba");
  EXPECT_EQ(
      numeral_measure_composition_score(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"一个吧", 1)),
      0);
}

TEST(DisplayCompositionScores, ACandidateCrossesAStrongWordAfterAFunctionCharacter) {
  // de que shi: 的确 is the strong word of the first two syllables; 的缺失
  // splits it unless the word after 的 is heavier still.
  struct Case {
    const char* note;
    std::int32_t following_weight;
    bool crosses;
  };
  // The bar is 900 + 400 = 1300: 缺失 at 1000 stays under it and at 1400 clears it. In the second
  // case the later check of single-character segments also finds no crossing, as 900 is short of
  // 1400 + 400.
  const Case cases[] = {{"the following word is lighter", 1000, true}, {"it outweighs the pair by 400", 1400, false}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"deque"] = {weighted_rule(u"的确", 900)};
    f.p().m_exact[u"queshi"] = {weighted_rule(u"缺失", c.following_weight)};
    f.query(u"dequeshi", {rule_candidate(u"的缺失", 1)}, {seg_path({u"的", u"缺失"})});
    ASSERT_EQ(f.frame.syllable_count, 3);
    EXPECT_EQ(crosses_stronger_exact_pair(TkxPassReach(f.e()).ranking_services(), f.frame,
                                          f.e().candidates.m_candidates[0], 0),
              c.crosses)
        << c.note;
  }
  TkxDisplayFixture f(false);
  f.p().m_exact[u"deque"] = {weighted_rule(u"的确", 900)};
  f.query(u"dequeshi");
  EXPECT_FALSE(crosses_stronger_exact_pair(TkxPassReach(f.e()).ranking_services(), f.frame,
                                           rule_candidate(u"的缺", 1, u"shi"), -1));
  EXPECT_FALSE(
      crosses_stronger_exact_pair(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"的确是", 1), -1));
}

TEST(DisplayCompositionScores, TwoSegmentPathShapes) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 600)};
  f.query(u"woxihuan");
  // 们 is not among the listed particles, 了 is; without a separator there is one segment and no
  // shape to match.
  EXPECT_TRUE(is_word_plus_plain_char_path(TkxPassReach(f.e()).ranking_services(), seg_path({u"朋友", u"们"})));
  EXPECT_FALSE(is_word_plus_plain_char_path(TkxPassReach(f.e()).ranking_services(), seg_path({u"朋友", u"了"})));
  EXPECT_FALSE(is_word_plus_plain_char_path(TkxPassReach(f.e()).ranking_services(), u"朋友们"));
  // 在 is a lead character but no pronoun, so 家里 needs no entry in the dictionary.
  EXPECT_TRUE(is_lead_char_plus_word_path(TkxPassReach(f.e()).ranking_services(), f.frame, seg_path({u"在", u"家里"})));
  // After a pronoun the word must be an exact word of 500 or more.
  EXPECT_TRUE(is_lead_char_plus_word_path(TkxPassReach(f.e()).ranking_services(), f.frame, seg_path({u"我", u"喜欢"})));
  // 西环 has no exact entry; 猫 fails earlier, being no lead character, although 喜欢 is listed at 600.
  EXPECT_FALSE(
      is_lead_char_plus_word_path(TkxPassReach(f.e()).ranking_services(), f.frame, seg_path({u"我", u"西环"})));
  EXPECT_FALSE(
      is_lead_char_plus_word_path(TkxPassReach(f.e()).ranking_services(), f.frame, seg_path({u"猫", u"喜欢"})));
}

TEST(DisplayCompositionScores, APrimaryWordIsTheFirstCompleteEntryOfItsLength) {
  TkxDisplayFixture f(false);
  // 是 comes first but has one character, so for length 2 the first entry that counts is 实验.
  f.p().m_lookup[u"shiyan"] = {rule_candidate(u"是", 9), rule_candidate(u"实验", 5), rule_candidate(u"试验", 4)};
  EXPECT_TRUE(is_primary_lookup_word(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"实验", 2));
  EXPECT_FALSE(is_primary_lookup_word(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"试验", 2));
  EXPECT_TRUE(is_primary_lookup_word(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"试", 1));
  // No entry for meiyou means no rival, so the word counts as primary.
  EXPECT_TRUE(is_primary_lookup_word(TkxPassReach(f.e()).ranking_services(), u"meiyou", u"没有", 2));
  // The verdicts and the lookup are kept for the request.
  const std::size_t calls = f.p().m_lookup_calls;
  f.p().m_lookup[u"shiyan"] = {rule_candidate(u"试验", 5)};
  // 试验 would now be the first entry, but the stored verdict answers and the call count stays put.
  EXPECT_FALSE(is_primary_lookup_word(TkxPassReach(f.e()).ranking_services(), u"shiyan", u"试验", 2));
  EXPECT_EQ(f.p().m_lookup_calls, calls);

  f.p().m_lookup[u"shiyan"] = {rule_candidate(u"实验", 5), rule_candidate(u"试验", 4)};
  f.query(u"shiyanshi");
  // 试验 comes second under shiyan, and that one segment settles the path; 室 is a single character
  // and is not judged.
  EXPECT_TRUE(
      has_nonprimary_multi_char_segment(TkxPassReach(f.e()).ranking_services(), f.frame, seg_path({u"试验", u"室"})));
  EXPECT_FALSE(
      has_nonprimary_multi_char_segment(TkxPassReach(f.e()).ranking_services(), f.frame, seg_path({u"实验", u"室"})));
  // One segment has no cut to judge, so the dictionary is not consulted.
  EXPECT_FALSE(has_nonprimary_multi_char_segment(TkxPassReach(f.e()).ranking_services(), f.frame, u"试验室"));
  EXPECT_EQ(
      f.e().lookup_caches.m_lookup_long_path_structure_cache[seg_path({u"试验", u"室"})].nonprimary_multi_char_state,
      2);
}

}  // namespace
}  // namespace kx
