/*
 * Runs each head-word pass over a small hand-made list and checks the rows, paths and numbers it
 * leaves. A case puts dictionary words into the fixture, loads the query with its rows, then calls
 * one pass on the shared frame; the words go in first, so they are there when the pass runs.
 */
#include "engine/ranking/kx_ranking_head_words.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// The longer word wins although 洗 is 300 heavier: the sums are 2380 and 2168. 喜欢 takes xihuan out
// of xihuannile, so the new row stays partial, with nile as its comment, and stands above the head
// it came from.
TEST(DisplayHeadWords, APartialHeadIsExtendedByTheLongestExactWordFirst) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 600, 200)};
  f.p().m_exact[u"xi"] = {weighted_rule(u"洗", 900, 300)};
  f.query(u"woxihuannile", {rule_candidate(u"我", 500, u"xihuannile")});
  extend_partial_head_with_exact_word(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 600 + 500 + 256 + 1024 against 900 + 500 + 256 + 512.
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"我喜欢", u"我"}));
  const TkxCandidate& made = f.e().candidates.m_candidates[0];
  EXPECT_EQ(made.comment, u"nile");
  EXPECT_EQ(made.score, 8500);
  EXPECT_EQ(made.dict_weight, 600);
  EXPECT_EQ(f.paths()[0], seg_path({u"我", u"喜欢"}));
}

// Both heads have the same score, remainder and dictionary word, so the character alone decides: 我
// gains a second row, 握 stays alone.
TEST(DisplayHeadWords, AOneCharacterHeadBeforeTwoSyllablesMustBeAPronoun) {
  for (const char16_t* head : {u"我", u"握"}) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"ai"] = {weighted_rule(u"爱", 600)};
    f.query(u"woaini", {rule_candidate(head, 500, u"aini")});
    extend_partial_head_with_exact_word(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().size(), std::u16string(head) == u"我" ? 2u : 1u) << u8(head);
  }
}

// 京 at 900 and 京城大道 at 800 outweigh 京城 at 300, yet 京城 is joined. The result has six characters for
// five syllables, one past the query.
TEST(DisplayHeadWords, AHeadJoinsAWordBeginningWithTheLastSyllable) {
  TkxDisplayFixture f(false);
  f.p().m_prefix[u"jing"] = {weighted_rule(u"京", 900), weighted_rule(u"京城大道", 800), weighted_rule(u"京城", 300)};
  f.query(u"woxiangqubeijing", {rule_candidate(u"我想去北", 500, u"jing")});
  ASSERT_EQ(f.frame.syllable_count, 5);
  compose_head_with_last_syllable_word(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"我想去北京城", u"我想去北"}));
  EXPECT_EQ(f.e().candidates.m_candidates[0].score, 20100);
  EXPECT_EQ(f.paths()[0], seg_path({u"我想去北", u"京城"}));
}

// The stripped row scores 436, 64 below the 500 of its source, and lands after it. The second call
// finds 我们走 already listed and adds no duplicate.
TEST(DisplayHeadWords, ACompleteRowEndingInTheTailCharacterIsOfferedOpenOnIt) {
  TkxDisplayFixture f(false);
  // The head is an exact word, so the list edits accept the partial.
  f.p().m_exact[u"womenzou"] = {weighted_rule(u"我们走", 300)};
  f.query(u"womenzoule", {rule_candidate(u"我们", 900, u"zoule"), rule_candidate(u"我们走了", 500)});
  add_tail_char_stripped_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"我们", u"我们走了", u"我们走"}));
  EXPECT_EQ(f.e().candidates.m_candidates[2].comment, u"le");
  EXPECT_EQ(f.e().candidates.m_candidates[2].score, 436);
  add_tail_char_stripped_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 3u);
}

}  // namespace
}  // namespace kx
