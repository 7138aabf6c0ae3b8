/*
 * Checks the tests that decide whether a four-syllable candidate is backed by the dictionary, the
 * two stages that drop unbacked ones, and the collection of u/v variant heads. The cases build a
 * TkxDisplayFixture, put entries into its provider tables, run a query to fill the frame and
 * candidate list, and then call the function through the ranking services. Predicates get a loose
 * candidate that need not be in the list, while the drop stages are judged by the rows and paths
 * left behind.
 */
#include "engine/ranking/kx_ranking_pair_evidence.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// Most cases judge the same glued text, 窝们好人 for womenhaoren, and change just the table that holds
// evidence, so a flipped result points at one source of backing.
TEST(DisplayPairEvidence, GluedFourCharacterTextsAreWeakUnlessSomethingBacksThem) {
  struct Case {
    const char* note;
    std::u16string key, text;
    // A plain function pointer, so the lambdas in the table must not capture; what they need has
    // to come through the fixture argument.
    void (*setup)(TkxDisplayFixture&);
    bool weak;
  };
  const Case cases[] = {
      {"two unrelated words", u"womenhaoren", u"窝们好人", [](TkxDisplayFixture&) {}, true},
      {"listed by the whole key's exact lookup", u"womenhaoren", u"窝们好人",
       [](TkxDisplayFixture& f) { f.p().m_exact[u"womenhaoren"] = {rule_candidate(u"窝们好人", 1)}; }, false},
      {"a user entry of the key", u"womenhaoren", u"窝们好人",
       [](TkxDisplayFixture& f) { f.user(u"womenhaoren", {u"窝们好人"}); }, false},
      {"pronoun, conjunction and an exact word", u"wohenimen", u"我和你们",
       [](TkxDisplayFixture& f) { f.p().m_exact[u"nimen"] = {rule_candidate(u"你们", 1)}; }, false},
      {"a function character and an exact word of three", u"henxihuanni", u"很喜欢你",
       [](TkxDisplayFixture& f) { f.p().m_exact[u"xihuanni"] = {rule_candidate(u"喜欢你", 1)}; }, false},
      {"a weighted prefix entry of four characters", u"womenhaoren", u"窝们好人",
       [](TkxDisplayFixture& f) { f.p().m_prefix[u"womenhaoren"] = {weighted_rule(u"窝们好人", 5)}; }, false},
      {"the first word of each half", u"womenhaoren", u"我们好人",
       [](TkxDisplayFixture& f) {
         // 窝们 weighs 600, above the minimum of 500, but stands second for women. The later case
         // with the same tables shows that weight alone is not enough: only the first
         // two-character word of a half counts.
         f.p().m_exact[u"women"] = {weighted_rule(u"我们", 900), weighted_rule(u"窝们", 600)};
         f.p().m_exact[u"haoren"] = {weighted_rule(u"好人", 700)};
       },
       false},
      {"a second word of a half", u"womenhaoren", u"窝们好人",
       [](TkxDisplayFixture& f) {
         f.p().m_exact[u"women"] = {weighted_rule(u"我们", 900), weighted_rule(u"窝们", 600)};
         // With 我们 first for women and 好人 first for haoren, 窝们好人 fails on its first half even
         // though its second half is the top word.
         f.p().m_exact[u"haoren"] = {weighted_rule(u"好人", 700)};
       },
       true},
      {"a first word below the weight", u"womenhaoren", u"我们好人",
       [](TkxDisplayFixture& f) {
         f.p().m_exact[u"women"] = {weighted_rule(u"我们", 900)};
         // One below the minimum, 499. The other half has 900, so this half alone makes the pair
         // fail, which pins the limit as inclusive at 500.
         f.p().m_exact[u"haoren"] = {weighted_rule(u"好人", kTopWordPairMinWeight - 1)};
       },
       true},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the entries of one case from backing the text of the next.
    TkxDisplayFixture f(false);
    c.setup(f);
    f.query(c.key);
    // The weakness test is about four-syllable keys. Without this check a key that parsed to
    // another length could give the expected false for the wrong reason.
    ASSERT_EQ(f.frame.syllable_count, 4) << c.note;
    EXPECT_EQ(
        is_weak_two_plus_two_composition(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(c.text, 1)),
        c.weak)
        << c.note;
  }
  // The stage drops a weak one only without a positive dictionary weight.
  TkxDisplayFixture f(false);
  // Three kinds of row: a weak text without a dictionary weight, a text just as unbacked but with
  // weight 1, and a two-character partial that still has haoren to convert.
  f.query(u"womenhaoren",
          {rule_candidate(u"窝们好人", 1), weighted_rule(u"卧们好人", 1), rule_candidate(u"我们", 1, u"haoren")},
          {u"a", u"b", u"c"});
  drop_weak_two_plus_two_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"卧们好人", u"我们"}));
  // Paths are kept parallel to the rows, so dropping row 0 must also drop path a. If b and c did
  // not follow their rows, later stages would read the wrong segments.
  EXPECT_EQ(f.paths(), (TkxStringArray{u"b", u"c"}));
}

// The partials here leave part of the key in their comment. Weakness is judged on the head's own
// syllables, xihuan for a two-character head of xihuannimen.
TEST(DisplayPairEvidence, ShortHeadPartialsNeedAnExactHead) {
  struct Case {
    const char* note;
    TkxCandidate partial;
    bool weak;
  };
  // In the last case 洗换 covers two syllables and ni one, three against the four of the key. Such a
  // row is not judged, so it is not weak although nothing backs it.
  const Case cases[] = {
      {"an exact head of two", rule_candidate(u"喜欢", 1, u"nimen"), false},
      {"an unbacked head of two", rule_candidate(u"洗换", 1, u"nimen"), true},
      {"a head that does not add up to the key", rule_candidate(u"洗换", 1, u"ni"), false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"xihuan"] = {rule_candidate(u"喜欢", 1)};
    f.query(u"xihuannimen");
    EXPECT_EQ(is_weak_short_head_partial(TkxPassReach(f.e()).ranking_services(), f.frame, c.partial), c.weak) << c.note;
  }
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {rule_candidate(u"喜欢", 1)};
  // The same entry now sits behind one leading syllable: hen, xihuan, ni. 很喜欢 has no entry for
  // henxihuan and passes as a function character plus the exact word 喜欢; 狠洗换 has neither part.
  f.query(u"henxihuanni");
  EXPECT_FALSE(
      is_weak_short_head_partial(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"很喜欢", 1, u"ni")));
  EXPECT_TRUE(
      is_weak_short_head_partial(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"狠洗换", 1, u"ni")));
  drop_weak_short_head_partials(TkxPassReach(f.e()).ranking_services(), f.frame);  // an empty list stays empty
  EXPECT_TRUE(f.texts().empty());
}

// The text must split into two single characters and a word that is exact for the last two
// syllables, here nimen, and it must cover the whole key.
TEST(DisplayPairEvidence, PronounConjunctionAndWord) {
  TkxDisplayFixture f(false);
  f.readings({{u"wo", u"我"}, {u"he", u"和"}});
  f.p().m_exact[u"nimen"] = {rule_candidate(u"你们", 1)};
  f.query(u"wohenimen");
  EXPECT_TRUE(is_two_singles_plus_word_candidate(TkxPassReach(f.e()).ranking_services(), f.frame,
                                                 rule_candidate(u"我和你们", 1)));
  // The singles are unchanged and only the word differs: 你门 is not among the entries of nimen.
  EXPECT_FALSE(is_two_singles_plus_word_candidate(TkxPassReach(f.e()).ranking_services(), f.frame,
                                                  rule_candidate(u"我和你门", 1)));
  // The text is right, but a comment marks the row as a partial, and a partial is refused.
  EXPECT_FALSE(is_two_singles_plus_word_candidate(TkxPassReach(f.e()).ranking_services(), f.frame,
                                                  rule_candidate(u"我和你们", 1, u"x")));
}

// Each case breaks one condition and expects 0. The letters fanganshiyan can split as fan-gan or
// fang-an, the one-letter shift of the boundary that the support is about.
TEST(DisplayPairEvidence, BoundarySupportNeedsAPlainFourSyllableKeyAndATwoCharacterPartial) {
  struct Case {
    const char* note;
    std::u16string composition;
    TkxCandidate candidate;
  };
  const Case cases[] = {
      {"typed with an apostrophe", u"fang'anshiyan", rule_candidate(u"方案", 1, u"shiyan")},
      {"one character", u"fanganshiyan", rule_candidate(u"方", 1, u"ganshiyan")},
      {"three characters", u"fanganshiyan", rule_candidate(u"方案是", 1, u"yan")},
      {"a complete candidate", u"fanganshiyan", rule_candidate(u"方案", 1)},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // 方案 and 方案是 are both entries of fangan, so the cases that use them get 0 from the shape of
    // the key or candidate and not from a missing entry.
    f.base(u"fangan", {u"方案", u"方案是"});
    f.query(c.composition);
    EXPECT_EQ(two_plus_two_partial_support(TkxPassReach(f.e()).ranking_services(), f.frame, c.candidate), 0) << c.note;
  }
}

TEST(DisplayPairEvidence, UvHeadsAreTheExactWordsOfAHeadTypedWithU) {
  TkxDisplayFixture f(false);
  // 怒 carries a comment and so is no complete word of nu; it must be left out while 女 and 奴 keep
  // their order.
  f.p().m_exact[u"nu"] = {rule_candidate(u"女", 1), rule_candidate(u"怒", 1, u"x"), rule_candidate(u"奴", 1)};
  f.query(u"nue");
  collect_u_v_variant_exact_heads(TkxPassReach(f.e()).ranking_services(), f.frame);
  // Asserted and not merely expected, because the next line indexes the first head.
  ASSERT_EQ(testing::candidate_texts(f.frame.u_v_variant_heads), (std::vector<std::u16string>{u"女", u"奴"}));
  // The head takes the untyped rest of the key as its comment: nue less nu leaves e.
  EXPECT_EQ(f.frame.u_v_variant_heads[0].comment, u"e");
  // The comment is compared without regard to case, so E matches e, and the result is the head's
  // length of one character.
  EXPECT_EQ(u_v_variant_head_units(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"女", 1, u"E")), 1);
  // The same text with an empty comment claims the whole key and is not the collected head, so it
  // gives 0.
  EXPECT_EQ(u_v_variant_head_units(TkxPassReach(f.e()).ranking_services(), f.frame, rule_candidate(u"女", 1)), 0);
  // Collected once per request.
  f.p().m_exact[u"nu"].clear();
  // The entries of nu are gone by now, so two heads can only remain if the second call keeps the
  // first result.
  collect_u_v_variant_exact_heads(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.frame.u_v_variant_heads.size(), 2u);

  // nu has an entry here too, but nihao has no head to reread with u, so nothing may be collected.
  TkxDisplayFixture plain(false);
  plain.p().m_exact[u"nu"] = {rule_candidate(u"女", 1)};
  plain.query(u"nihao");
  collect_u_v_variant_exact_heads(TkxPassReach(plain.e()).ranking_services(), plain.frame);
  EXPECT_TRUE(plain.frame.u_v_variant_heads.empty());
}

}  // namespace
}  // namespace kx
