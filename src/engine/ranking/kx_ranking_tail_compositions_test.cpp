/*
 * Runs the tail composition passes on small hand-built candidate pages and checks row order,
 * scores and segment paths. A case may first fill the fixture's exact word table, then loads a
 * query with its rows and calls a pass on the fixture's engine and frame. A row's third argument
 * is the input it leaves open, so 你好 with ma is a partial head of nihaoma. The passes edit the
 * page's list in place, so a dropping pass can run on what a composing pass has just left.
 */
#include "engine/ranking/kx_ranking_tail_compositions.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayTailCompositions, AHeadOpenOnTheLastSyllableIsClosedWithItsTailCharacter) {
  struct Case {
    const char* note;
    TkxCandidateList head_words;  // exact entries of ni hao
    bool composed;
  };
  // An empty word list leaves the exact table without a nihao entry, which does not block the
  // head. A list that holds another word but not 你好 does, as these rows bring no segment path to
  // back the head.
  const Case cases[] = {
      {"no exact word of the head's syllables", {}, true},
      {"the head is the exact word", {weighted_rule(u"你好", 900)}, true},
      {"another exact word of that length, and no validated path", {weighted_rule(u"泥号", 900)}, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    if (!c.head_words.empty()) f.p().m_exact[u"nihao"] = c.head_words;
    f.query(u"nihaoma", {rule_candidate(u"你", 900, u"haoma"), rule_candidate(u"你好", 300, u"ma")});
    compose_head_plus_tail_char_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    if (!c.composed) {
      EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你", u"你好"})) << c.note;
      continue;
    }
    ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"你好吗", u"你", u"你好"})) << c.note;
    // The composition scores 20000 above its head, 300 + 20000, and so passes the 900 of 你.
    EXPECT_EQ(f.e().candidates.m_candidates[0].score, 20300);
    EXPECT_FALSE(f.e().candidates.m_candidates[0].has_dict_weight);
    EXPECT_EQ(f.paths()[0], seg_path({u"你好", u"吗"}));
  }
}

TEST(DisplayTailCompositions, AListedCompositionIsPromotedAndOtherTailsAreLeftAlone) {
  TkxDisplayFixture f(false);
  // 你好吗 is already listed, last and with score 5. It must move to row 0 without a second copy
  // appearing.
  f.query(u"nihaoma",
          {rule_candidate(u"你", 900, u"haoma"), rule_candidate(u"你好", 300, u"ma"), rule_candidate(u"你好吗", 5)});
  compose_head_plus_tail_char_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好吗", u"你", u"你好"}));
  // The same head left open on a instead of ma gets no composition, so the page keeps its single
  // row.
  f.query(u"nihaoa", {rule_candidate(u"你好", 300, u"a")});
  compose_head_plus_tail_char_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好"}));
}

TEST(DisplayTailCompositions, FourSyllableHeadsMustBeExactWords) {
  for (bool exact : {false, true}) {
    TkxDisplayFixture f(false);
    // The head covers three of the four syllables. Without this entry for womenzou it stays
    // partial, in contrast to the two-syllable head above, which needs no entry.
    if (exact) f.p().m_exact[u"womenzou"] = {weighted_rule(u"我们走", 500)};
    f.query(u"womenzoule", {rule_candidate(u"我们走", 300, u"le")});
    compose_head_plus_tail_char_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), exact ? u"我们走了" : u"我们走") << exact;
  }
}

TEST(DisplayTailCompositions, ASiblingEndingTheHeadWithARealWordVetoesTheTailCharacter) {
  for (bool word : {true, false}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"womenzou"] = {weighted_rule(u"我们走", 500)};
    // The sibling row and its path are the same in both runs. This entry alone decides whether 走乐
    // counts as a real word and blocks 了.
    if (word) f.p().m_exact[u"zoule"] = {weighted_rule(u"走乐", 300)};
    f.readings({{u"zou", u"走"}, {u"le", u"乐"}});
    // Paths are given in row order: the empty one belongs to the partial head, the second splits
    // the sibling into 我们 and 走乐.
    f.query(u"womenzoule", {rule_candidate(u"我们走", 300, u"le"), rule_candidate(u"我们走乐", 100)},
            {u"", seg_path({u"我们", u"走乐"})});
    compose_head_plus_tail_char_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), word ? u"我们走" : u"我们走了") << word;
  }
}

TEST(DisplayTailCompositions, YiAndAMeasureWordAreClosedWithTheTailCharacter) {
  TkxDisplayFixture f(false);
  f.query(u"womaiyigeba", {rule_candidate(u"我买一个", 100, u"ba"), rule_candidate(u"我买衣歌吧", 900)});
  compose_yi_measure_tail_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts().front(), u"我买一个吧");
  // 60000 is added to the head's 100, enough to pass the 900 of the competing full-length row.
  EXPECT_EQ(f.e().candidates.m_candidates[0].score, 60100);
  EXPECT_EQ(f.paths()[0], seg_path({u"我买一个", u"吧"}));
  // The composition contradicts the other full-length row, which goes.
  drop_bad_tail_and_measure_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  // The partial head survives, because the drop is aimed at full-length rows.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我买一个吧", u"我买一个"}));
}

TEST(DisplayTailCompositions, ATailCharacterAndAnExactWordCloseAHead) {
  TkxDisplayFixture f(false);
  // 朋 has one character for two syllables and the next entry carries an extra x, so the plain 朋友
  // of weight 700 is the one that fits.
  f.p().m_exact[u"pengyou"] = {weighted_rule(u"朋", 900), weighted_rule(u"朋友", 800, 100, u"x"),
                               weighted_rule(u"朋友", 700)};
  f.p().m_exact[u"wodepengyou"] = {weighted_rule(u"我的朋友", 100)};
  f.query(u"wodepengyou", {rule_candidate(u"我", 500, u"depengyou")});
  ASSERT_EQ(f.frame.syllable_count, 4);
  compose_head_tail_word_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"我的朋友", u"我"}));
  // The score is the head's 500 plus 22000.
  EXPECT_EQ(f.e().candidates.m_candidates[0].score, 22500);
  EXPECT_EQ(f.paths()[0], seg_path({u"我", u"的", u"朋友"}));
}

TEST(DisplayTailCompositions, BadTailsGoOnlyWhenAWellFormedCompositionIsNearTheTop) {
  TkxDisplayFixture f(false);
  // No well-formed composition is listed here, so 我们走乐 stays although it does not end in 了.
  f.query(u"womenzoule", {rule_candidate(u"我们走乐", 900), rule_candidate(u"我们走", 1, u"le")});
  drop_bad_tail_and_measure_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我们走乐", u"我们走"}));
  f.p().m_exact[u"womenzoule"] = {weighted_rule(u"我们揍乐", 300), weighted_rule(u"我们走了", 200)};
  f.query(u"womenzoule",
          {rule_candidate(u"我们走了", 900), rule_candidate(u"我们走乐", 800), weighted_rule(u"我们揍乐", 300)});
  drop_bad_tail_and_measure_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  // An exact-listed rule row stays.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我们走了", u"我们揍乐"}));
}

}  // namespace
}  // namespace kx
