/*
 * Checks the numeral, ordinal and tail-character steps on short lists, each time comparing the
 * order of the texts and, where a composition is placed, the paths as well. Most tests pair a case
 * that moves a row with one that must leave the list alone. A third argument to rule_candidate is
 * the unread rest of the key, which makes the row incomplete.
 */
#include "engine/ranking/kx_ranking_numerals.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayNumerals, YiCiGetsItsCompositionBehindTheLeadingTwoCharacterWords) {
  TkxDisplayFixture f(false);
  // 依次 is complete with two characters, so it leads. The listed 一次 still has x left over, which
  // ends the leading run and keeps it from being taken as the composition.
  f.query(u"yici",
          {rule_candidate(u"依次", 900), rule_candidate(u"一次", 800, u"x"), rule_candidate(u"议", 700, u"ci")},
          {u"p0", u"p1", u"p2"});
  ensure_ordinal_di_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"依次", u"一次", u"一次", u"议"}));
  const TkxCandidate& made = f.e().candidates.m_candidates[1];
  // An inserted composition carries the default fields, not values copied from the similar row
  // beneath it.
  EXPECT_EQ(made.score, 0);
  EXPECT_TRUE(made.comment.empty());
  EXPECT_FALSE(made.has_dict_weight);
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p0", seg_path({u"一", u"次"}), u"p1", u"p2"}));
}

TEST(DisplayNumerals, AListedCompositionMovesUpAndTakesThePath) {
  TkxDisplayFixture f(false);
  f.query(u"yici", {rule_candidate(u"依次", 900), rule_candidate(u"议", 700, u"ci"), rule_candidate(u"一次", 5)},
          {u"p0", u"p1", u"p2"});
  ensure_ordinal_di_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"依次", u"一次", u"议"}));
  // The row's old p2 is gone: a reused row takes the composed path.
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p0", seg_path({u"一", u"次"}), u"p1"}));
  // The score of 5 shows that the listed row was moved and not replaced by a new one.
  EXPECT_EQ(f.e().candidates.m_candidates[1].score, 5);
}

TEST(DisplayNumerals, DiSanCiStaysBehindUserWordsOnly) {
  TkxDisplayFixture f(false);
  f.user(u"disanci", {u"地三次"});
  // All three rows have three characters, so length does not separate them; only the tie to the
  // user dictionary does.
  f.query(u"disanci", {user_candidate(u"第3次", 900), rule_candidate(u"地三次", 800), rule_candidate(u"低三次", 700)});
  ensure_ordinal_di_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 地三次 is a user entry of the key though the row is not from the user
  // dictionary; 低三次 is neither.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"第3次", u"地三次", u"第三次", u"低三次"}));
  EXPECT_EQ(f.paths()[2], seg_path({u"第", u"三次"}));
}

TEST(DisplayNumerals, KeysWithoutANumeralAndOrdinalMeasurePairComposeNothing) {
  // yihui and yixia fail on the second syllable, since yi alone does give 一. haoci fails on the
  // first, since ci does give 次. disan has only two syllables, so the di form is not tried, and
  // dasanci has three but does not begin with di.
  for (const char16_t* key : {u"yihui", u"yixia", u"haoci", u"disan", u"dasanci"}) {
    TkxDisplayFixture f(false);
    f.query(key, {rule_candidate(u"甲", 1)});
    ensure_ordinal_di_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"甲"})) << u8(key);
  }
}

TEST(DisplayNumerals, TheBestNumeralMeasureCandidateLeadsAndContradictingOnesGo) {
  TkxDisplayFixture f(false);
  // Two rows contain 一个 and score above zero, so their weights of 100 and 50 decide between them.
  // 我买衣歌吧 scores below zero and goes despite its 900, while the incomplete 我卖 is kept.
  f.query(u"womaiyigeba", {rule_candidate(u"我买衣歌吧", 900), rule_candidate(u"我卖", 800, u"yigeba"),
                           rule_candidate(u"我买一个吧", 100), rule_candidate(u"我埋一个吧", 50)});
  promote_best_numeral_measure_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我买一个吧", u"我卖", u"我埋一个吧"}));
  // Without a positive score nothing moves and nothing goes.
  f.query(u"womaiyigeba", {rule_candidate(u"我买衣歌吧", 900), rule_candidate(u"我卖", 800, u"yigeba")});
  promote_best_numeral_measure_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我买衣歌吧", u"我卖"}));
}

TEST(DisplayNumerals, AnAlternativeMustBeatTheTopsCompositionScoreBy12000) {
  // The top ends in 马 (-16000); an alternative ending in 吗 scores +16000,
  // 32000 more, and its rank-weight difference counts at most 16000 either way.
  TkxDisplayFixture f(false);
  // 你豪马 ends in 马 like the top, so it gains nothing on it and fails the 12000 margin.
  f.query(u"nihaoma", {rule_candidate(u"你好马", 900), rule_candidate(u"你豪马", 800), rule_candidate(u"你好吗", 10)});
  promote_better_tail_measure_composition(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好吗", u"你好马", u"你豪马"}));
  // Equal composition scores: no move.
  f.query(u"nihaoma", {rule_candidate(u"你好马", 900), rule_candidate(u"你豪马", 9000)});
  // The far higher 9000 does not help, because weight is looked at only after the margin is met.
  promote_better_tail_measure_composition(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好马", u"你豪马"}));
}

TEST(DisplayNumerals, TheBestCandidateEndingInTheTailCharacterComesFirst) {
  TkxDisplayFixture f(false);
  // Two rows end in 了, and 300 beats 100. 吃饭 has the highest number but leaves le unread, so it
  // does not compete.
  f.query(u"chifanle", {rule_candidate(u"吃饭勒", 900), rule_candidate(u"迟饭了", 100), rule_candidate(u"吃饭了", 300),
                        rule_candidate(u"吃饭", 5000, u"le")});
  promote_candidate_ending_with_tail_char(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"吃饭了", u"吃饭勒", u"迟饭了", u"吃饭"}));
  // A top that already ends in 了 stays.
  f.query(u"chifanle", {rule_candidate(u"迟饭了", 100), rule_candidate(u"吃饭了", 300)});
  // The second row is heavier, yet the search does not start once the top itself ends in the tail
  // character.
  promote_candidate_ending_with_tail_char(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"迟饭了", u"吃饭了"}));
}

}  // namespace
}  // namespace kx
