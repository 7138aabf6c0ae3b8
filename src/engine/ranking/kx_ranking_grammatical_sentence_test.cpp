/*
 * Pins the numbers of the long-sentence rules through the display fixture: the weight compression,
 * the particle and segment scores, the margins a challenger must reach, and the split that a
 * pronoun makes. Each case builds a fresh fixture, queries a key with rows and segment paths, and
 * then calls the function on that frame. The cases sit in pairs on either side of a limit, so a
 * limit moved by one shows up here.
 */
#include "engine/ranking/kx_ranking_grammatical_sentence.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// wo zai jia xue xi han yu le: eight syllables.
constexpr char16_t kSentenceKey[] = u"wozaijiaxuexihanyule";

TEST(DisplayGrammaticalSentence, HeavyWeightsAreCompressedAbove24000) {
  TkxDisplayFixture f(false);
  f.query(kSentenceKey, {});
  struct Case {
    std::int32_t weight;
    std::int32_t compressed;
  };
  // Above 24000 a 32nd of the excess counts: 24032 gives 24000 + 32 / 32 = 24001, and an excess of
  // 384000 gives exactly the 36000 cap, where two billion also ends.
  const Case cases[] = {{24000, 24000}, {24032, 24001}, {24000 + 32 * 12000, 36000}, {2000000000, 36000}};
  for (const Case& c : cases)
    EXPECT_EQ(grammatical_weight(f.frame, weighted_rule(u"我", c.weight, 10)), c.compressed) << c.weight;
  f.frame.syllable_count = 7;
  EXPECT_EQ(grammatical_weight(f.frame, weighted_rule(u"我", 30000, 10)), 30000) << "seven syllables";
}

TEST(DisplayGrammaticalSentence, TheParticlesOfTheSegmentsAreRated) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    std::u16string path;
    std::int32_t exact_head_weight;  // of the first segment, 0: none
    std::int32_t score;
  };
  const Case cases[] = {
      {"得 at the end", u"tapaode", u"他跑得", seg_path({u"他跑", u"得"}), 0, -7000},
      {"a word ending in 地 before a word", u"gaoxingdepaole", u"高兴地跑了", seg_path({u"高兴地", u"跑了"}), 0,
       -18000},
      {"the same word backed with 700", u"gaoxingdepaole", u"高兴地跑了", seg_path({u"高兴地", u"跑了"}), 700,
       2 * 700 + 7000 - 8000},
      {"a lone 地 before a verb", u"gaoxingdezoule", u"高兴地走了", seg_path({u"高兴", u"地", u"走了"}), 0, 6000},
      {"one segment", u"gaoxingdezoule", u"高兴地走了", u"高兴地走了", 0, 0},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The exact entry is set up only for the backed case; it alone turns the same text and path
    // from -18000 into 1400 + 7000 - 8000 = 400.
    if (c.exact_head_weight > 0) f.p().m_exact[u"gaoxingde"] = {weighted_rule(u"高兴地", c.exact_head_weight)};
    f.query(c.key, {rule_candidate(c.text, 100)}, {c.path});
    EXPECT_EQ(segment_grammar_score(TkxPassReach(f.e()).ranking_services(), f.frame, 0), c.score) << c.note;
  }
  TkxDisplayFixture f(false);
  EXPECT_EQ(de_di_pair_score(TkxPassReach(f.e()).ranking_services(), u"高兴地走了"), 5000);
  // Each particle is rated by itself and the results are summed, here to -9000.
  EXPECT_EQ(de_di_pair_score(TkxPassReach(f.e()).ranking_services(), u"高兴地跑的书"), -12000 + 3000);
  EXPECT_EQ(de_di_pair_score(TkxPassReach(f.e()).ranking_services(), u"我的看"), -7000);
}

TEST(DisplayGrammaticalSentence, AUsableTopIsBeatenBy128AndAnyOtherWithin2200) {
  struct Case {
    const char* note;
    TkxCandidate top;
    std::int32_t score;
    bool require_split;
    bool promoted;
  };
  const TkxCandidate sentence = rule_candidate(u"我在家学习汉语了", 1000);
  // A top that still leaves "le" open is no full sentence, so a challenger may score up to 2200
  // less: 800 passes against 3000 and 799 does not.
  const TkxCandidate partial = rule_candidate(u"我在家学习汉语", 3000, u"le");
  const Case cases[] = {
      {"128 more", sentence, 1128, false, true},
      {"127 more", sentence, 1127, false, false},
      {"one segment cannot compete when a split is required", sentence, 5000, true, false},
      {"within 2200 of a partial top", partial, 800, false, true},
      {"further below a partial top", partial, 799, false, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // Each path equals its row's text, which is one segment: the segment rules add 0, so the row
    // scores decide, and a required split finds nothing to accept.
    f.query(kSentenceKey, {c.top, rule_candidate(u"我再家学习汉语了", c.score)},
            {trim(c.top.text), u"我再家学习汉语了"});
    promote_grammatical_long_sentence_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, c.require_split);
    EXPECT_EQ(f.texts().front(), c.promoted ? u"我再家学习汉语了" : trim(c.top.text)) << c.note;
  }
  TkxDisplayFixture f(false);
  f.query(u"wozaijiaxuexihanyu", {rule_candidate(u"我在家学习汉语", 1000), rule_candidate(u"我再家学习汉语", 9000)},
          {u"我在家学习汉语", u"我再家学习汉语"});
  // A lead of 8000 is far beyond the margin of 128, so it is the length that keeps the order.
  f.frame.syllable_count = 7;
  promote_grammatical_long_sentence_candidate(TkxPassReach(f.e()).ranking_services(), f.frame, false);
  EXPECT_EQ(f.texts().front(), u"我在家学习汉语") << "seven syllables";
}

// Both rows have the same text, so the answer can come only from the path: 我 + 要学习 has a lone
// pronoun, while 我要 already holds both characters.
TEST(DisplayGrammaticalSentence, ASplitIsGrammaticalForAPronounBeforeAnAuxiliary) {
  TkxDisplayFixture f(false);
  f.query(u"woyaoxuexihanyu", {rule_candidate(u"我要学习汉语", 1), rule_candidate(u"我要学习汉语", 1)},
          {seg_path({u"我", u"要学习", u"汉语"}), seg_path({u"我要", u"学习", u"汉语"})});
  EXPECT_TRUE(has_grammatical_single_char_split(TkxPassReach(f.e()).ranking_services(), f.frame, 0));
  EXPECT_FALSE(has_grammatical_single_char_split(TkxPassReach(f.e()).ranking_services(), f.frame, 1));
}

}  // namespace
}  // namespace kx
