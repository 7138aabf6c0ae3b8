/*
 * Runs the row-adding stages one at a time against a fixture with a fake provider. A test fills
 * the provider's plain or exact table, sets the key and the starting rows with query, calls the
 * stage through the ranking services and then reads the list back. The query call has to come
 * before the stage, which works on the frame and rows it sets up. Scores are checked as exact
 * numbers, so a changed penalty or bonus shows up here.
 */
#include "engine/ranking/kx_ranking_additions.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayAdditions, FirstSyllableCharactersArePartialsOnTheRestOnce) {
  TkxDisplayFixture f(false);
  f.p().m_lookup[u"ni"] = {rule_candidate(u"你", 900), rule_candidate(u"你们", 800), rule_candidate(u"泥", 700),
                           rule_candidate(u"尼", 600, u"x")};
  // Two rows but only one path are given, so the stage must also lengthen the path array for the
  // row it appends.
  f.query(u"nihao", {rule_candidate(u"你好", 1), rule_candidate(u"你", 1, u"HAO")}, {u"p0"});
  append_first_syllable_partials(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 你 with comment hao is already listed (case ignored); words and
  // partial entries are passed over.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"你好", u"你", u"泥"}));
  EXPECT_EQ(f.e().candidates.m_candidates[2].comment, u"hao");
  // Head partials keep the entry's score; only the long-query stage takes a penalty off.
  EXPECT_EQ(f.e().candidates.m_candidates[2].score, 700);
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p0", u"", u""}));
}

TEST(DisplayAdditions, HeadPartialsStopAt256Rows) {
  TkxDisplayFixture f(false);
  f.p().m_lookup[u"ni"] = {rule_candidate(u"你", 900), rule_candidate(u"泥", 700)};
  // The filler text is not among the entries for ni, so only the limit, and not the duplicate
  // check, can hold back the second character.
  TkxCandidateList rows(255, rule_candidate(u"甲", 1));
  f.query(u"nihao", rows);
  append_head_partials(TkxPassReach(f.e()).ranking_services(), f.frame, u"ni", u"hao");
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 256u);
  EXPECT_EQ(f.texts().back(), u"你");
}

TEST(DisplayAdditions, LongQueryFirstCharactersScoreBelowTheirWeight) {
  TkxDisplayFixture f(false);
  // Equal weights leave lookup order as the only source of score differences. 我们 is refused for
  // being two characters long.
  f.p().m_exact[u"wo"] = {rule_candidate(u"我", 1000), rule_candidate(u"窝", 1000), rule_candidate(u"握", 1000),
                          rule_candidate(u"我们", 1000)};
  // Six syllables, and a row of five characters with one more syllable in its comment, so the
  // near-whole condition holds.
  f.query(u"womenjintianquma", {rule_candidate(u"我们今天去", 1, u"ma")});
  append_long_query_first_char_partials(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"我们今天去", u"我", u"窝", u"握"}));
  const TkxCandidateList& list = f.e().candidates.m_candidates;
  EXPECT_EQ(list[1].comment, u"menjintianquma");
  // The 600 is 120 for each of the five syllables after wo; the next rows lose 4 more each.
  EXPECT_EQ(list[1].score, 1000 - 600);
  EXPECT_EQ(list[2].score, 1000 - 604);
  EXPECT_EQ(list[3].score, 1000 - 608);
}

TEST(DisplayAdditions, TheOpenPartialOfTheBestSentenceGoesAfterTheSecondSentence) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"jintianqu"] = {weighted_rule(u"今天去", 100)};
  // For the key jintianqu the first sentence offers 金田区, which is not an exact word, and stays at
  // 900. The third offers 今天去 and is valued at 50 + 100000. The full-length rows stand at 0 and 2,
  // so the partial belongs at 3.
  f.query(u"womenjintianquma", {rule_candidate(u"我们金田区吗", 900), rule_candidate(u"我们", 1, u"jintianquma"),
                                rule_candidate(u"我们今天去嘛", 50), rule_candidate(u"我们今天", 1, u"quma")});
  add_last_syllable_open_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 我们今天去嘛 ends in an exact word before its last character and wins
  // despite its score; 50 - 80 is held at 0.
  ASSERT_EQ(f.texts(),
            (std::vector<std::u16string>{u"我们金田区吗", u"我们", u"我们今天去嘛", u"我们今天去", u"我们今天"}));
  EXPECT_EQ(f.e().candidates.m_candidates[3].comment, u"ma");
  EXPECT_EQ(f.e().candidates.m_candidates[3].score, 0);
  // A second run finds it in place.
  add_last_syllable_open_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  // The partial now stands at index 3, which is again the computed slot, so the stage returns
  // without moving or adding a row.
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 5u);
}

TEST(DisplayAdditions, TypedLettersOpenNoPartial) {
  // An all-initial key lists itself; the letters but the last are no reading.
  TkxDisplayFixture f(false);
  f.query(u"bcdfghjk", {rule_candidate(u"bcdfghjk", 900)});
  // Makes sure that the stage does not stop merely because the query has fewer than six syllables,
  // which would let the test pass for the wrong reason.
  ASSERT_GE(f.frame.syllable_count, 6);
  add_last_syllable_open_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"bcdfghjk"}));
}

TEST(DisplayAdditions, UserWordsContinueTheConfirmedText) {
  TkxDisplayFixture f(false);
  // 我们奏 has the best score but is no user entry, and 我们 leaves nothing after the confirmed text,
  // so only 走 and 揍 can come through.
  f.p().m_lookup[u"womenzou"] = {user_candidate(u"我们走", 100), rule_candidate(u"我们奏", 900),
                                 user_candidate(u"我们", 50), user_candidate(u"我们揍", 10)};
  f.query(u"zou", {rule_candidate(u"奏", 900), rule_candidate(u"揍", 30)});
  f.e().confirmed.m_confirmed_text = u"我们";
  TkxConfirmedSegment segment;
  segment.text = u"我们";
  // Joined with the composition zou, this gives the key womenzou used in the provider's table
  // above.
  segment.pinyin = u"women";
  f.e().confirmed.m_confirmed_segments = {segment};
  add_user_words_spanning_confirmed_text(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"奏", u"走", u"揍"}));
  const TkxCandidateList& list = f.e().candidates.m_candidates;
  EXPECT_EQ(list[1].source, cs_user);
  // The entry's 100 plus the bonus of 480.
  EXPECT_EQ(list[1].score, 580);
  // The listed rest becomes a user row; its score only rises.
  EXPECT_EQ(list[2].source, cs_user);
  // 10 + 480 = 490 beats the listed 30. The row is third only because 走 was put in front of it.
  EXPECT_EQ(list[2].score, 490);
}

}  // namespace
}  // namespace kx
