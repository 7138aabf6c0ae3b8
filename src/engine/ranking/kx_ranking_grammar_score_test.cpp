/*
 * Checks the grammar score, its helper predicates and the stage that moves the best row. Most
 * scores are compared with each other or with the sentinel rather than given as full totals, so a
 * test depends only on the rule it is about. Segment paths are passed in with the query, which
 * lets a test choose a segmentation the dictionary would not support.
 */
#include "engine/ranking/kx_ranking_grammar_score.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// The score of a three-character row with its path, with and without the
// exact entries given.
std::int32_t score_with(const std::u16string& key, const std::u16string& text, const std::u16string& path,
                        const std::map<std::u16string, TkxCandidateList>& exact) {
  TkxDisplayFixture f(false);
  f.p().m_exact = exact;
  f.query(key, {rule_candidate(text, 100)}, {path});
  return grammar_score(TkxPassReach(f.e()).ranking_services(), f.frame, f.e().candidates.m_candidates.front(), 0);
}

TEST(DisplayGrammarScore, NeighbouringSegmentsThatShouldBeOneWordAreJudged) {
  struct Case {
    const char* note;
    std::u16string key, text, path, pair_key;
    TkxCandidate pair;
    std::int32_t change;
  };
  const Case cases[] = {
      {"two bound characters that make a word", u"buyaozou", u"不要走", seg_path({u"不", u"要", u"走"}), u"buyao",
       weighted_rule(u"不要", 500), 90000},
      {"a pair that is not the word of its syllables", u"tamenzou", u"他门走", seg_path({u"他", u"门", u"走"}),
       u"tamen", weighted_rule(u"他们", 500), -(2 * 4000 + 60000)},
      {"a pair that is the word, not of bound characters", u"tamenzou", u"他们走", seg_path({u"他", u"们", u"走"}),
       u"tamen", weighted_rule(u"他们", 500), 0},
  };
  for (const Case& c : cases) {
    // Scoring the same row with and without the pair's entry cancels the other terms. The single
    // characters have no entries in either run, so the difference is what the joined-pair rule
    // adds.
    const std::int32_t without = score_with(c.key, c.text, c.path, {});
    const std::int32_t with = score_with(c.key, c.text, c.path, {{c.pair_key, {c.pair}}});
    EXPECT_EQ(with - without, c.change) << c.note;
  }
}

TEST(DisplayGrammarScore, AnUnsupportedOneWordTopOrABrokenPathDoesNotQualify) {
  // Three ways to fail: a one-segment path whose text has no exact entry, a path of four
  // characters over three syllables, and a path that covers only two of the three.
  EXPECT_EQ(score_with(u"shiyanshi", u"事业室", u"事业室", {}), -1073741824);
  EXPECT_EQ(score_with(u"shiyanshi", u"实验室", seg_path({u"实验", u"室", u"室"}), {}), -1073741824);
  EXPECT_EQ(score_with(u"shiyanshi", u"实验室", seg_path({u"实", u"验"}), {}), -1073741824);
}

TEST(DisplayGrammarScore, TheBestRowMovesOnlyWhenItBeatsTheTopByMoreThan1200) {
  // Both single words of the key: 700 a syllable, three times the weight and
  // 600 for an exact backing, so the score lead is three times the weight's.
  for (std::int32_t weight : {600, 601}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"shiyanshi"] = {weighted_rule(u"事业室", 200), weighted_rule(u"实验室", weight),
                                   weighted_rule(u"十验室", weight)};
    f.query(u"shiyanshi",
            {weighted_rule(u"事业室", 200), weighted_rule(u"实验室", weight), weighted_rule(u"十验室", weight)},
            {u"事业室", u"实验室", u"十验室"});
    promote_best_grammar_scored_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    // The top scores 2100 + 600 + 600 = 3300. Weight 600 gives 4500, exactly 1200 more, which is
    // not enough; 601 gives 4503. The third row ties with the second, and the earlier one wins.
    EXPECT_EQ(f.texts().front(), weight == 600 ? u"事业室" : u"实验室") << weight;
  }
}

TEST(DisplayGrammarScore, AHeadWordAndTheTailCharacterOfItsLastSyllableCountAsSupported) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 500)};
  f.query(u"chifanle");
  EXPECT_TRUE(is_tail_char_completed_segment(TkxPassReach(f.e()).ranking_services(), f.frame, 0, 3, u"吃饭了"));
  // 了 fits the last syllable, but 吃反 is no exact word of chifan.
  EXPECT_FALSE(is_tail_char_completed_segment(TkxPassReach(f.e()).ranking_services(), f.frame, 0, 3, u"吃反了"));
  // The head word is right here, but 啦 is not the tail character taken for le.
  EXPECT_FALSE(is_tail_char_completed_segment(TkxPassReach(f.e()).ranking_services(), f.frame, 0, 3, u"吃饭啦"));
  // The head would be 吃 alone, and chi has no exact entry.
  EXPECT_FALSE(is_tail_char_completed_segment(TkxPassReach(f.e()).ranking_services(), f.frame, 0, 2, u"吃饭"));
}

TEST(DisplayGrammarScore, BoundCharactersFollowTheDictionaryVariant) {
  TkxDisplayFixture f(false);
  EXPECT_TRUE(is_bound_function_char(f.e().settings.m_config, u"没"));
  EXPECT_FALSE(is_bound_function_char(f.e().settings.m_config, u"沒"));
  EXPECT_TRUE(is_bound_function_char(f.e().settings.m_config, u"不"));
  // 不 is bound, but a text of two characters is refused before the tables are searched.
  EXPECT_FALSE(is_bound_function_char(f.e().settings.m_config, u"不要"));
  // The variant is read on each call, so the change takes effect at once. Only the paired forms
  // swap; 不 stands in the shared table and stays bound.
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_FALSE(is_bound_function_char(f.e().settings.m_config, u"没"));
  EXPECT_TRUE(is_bound_function_char(f.e().settings.m_config, u"沒"));
  EXPECT_TRUE(is_bound_function_char(f.e().settings.m_config, u"不"));
}

}  // namespace
}  // namespace kx
