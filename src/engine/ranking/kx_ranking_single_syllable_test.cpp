/*
 * Exercises the edge stages on a fixture that holds one query, its rows and, where given, one path
 * per row. Each test fills the dictionary stubs it needs before it calls query, runs a single
 * stage through TkxPassReach and compares the texts that are left, in order. Where paths are given
 * they are compared as well, because a row and its path have to be moved or dropped together.
 */
#include "engine/ranking/kx_ranking_single_syllable.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplaySingleSyllable, RowsWithoutTextStayOnlyForLettersThatAreNoFullPinyin) {
  struct Case {
    const char* note;
    std::u16string comment;
    bool dropped;
  };
  const Case cases[] = {
      {"two initials", u"zh", false},      {"two initials with a blank", u"z h", false},
      {"a full syllable", u"zhong", true}, {"full syllables split by an apostrophe", u"zhong'guo", true},
      {"a digit", u"zh1", true},           {"nothing", u"", true},
      {"blanks only", u"  ", true},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The row text is one blank, not an empty string, so blank text has to count as no text; only
    // the comment varies between the cases.
    EXPECT_EQ(
        is_droppable_empty_text_candidate(TkxPassReach(f.e()).ranking_services(), rule_candidate(u" ", 1, c.comment)),
        c.dropped)
        << c.note;
  }
  TkxDisplayFixture f(false);
  // Only the middle row, which has neither text nor comment, may go, and its path b has to go with
  // it.
  f.query(u"zh", {rule_candidate(u"", 1, u"zh"), rule_candidate(u"", 1), rule_candidate(u"这", 1)}, {u"a", u"b", u"c"});
  drop_empty_text_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"", u"这"}));
  EXPECT_EQ(f.paths(), (TkxStringArray{u"a", u"c"}));
}

TEST(DisplaySingleSyllable, TheFilterKeepsSinglesListedWordsAndZeroInitialSplits) {
  TkxDisplayFixture f(false);
  // 喜爱 is listed for the key without being a row: it is there only so that 喜 + an has a listed
  // word to begin.
  f.p().m_lookup[u"xian"] = {rule_candidate(u"先", 1), rule_candidate(u"西安", 1), rule_candidate(u"喜爱", 1)};
  f.readings({{u"xi", u"西"}});
  f.query(u"xian", {rule_candidate(u"先", 1), rule_candidate(u"西安", 1), rule_candidate(u"仙女", 1),
                    rule_candidate(u"西", 1, u"an"), rule_candidate(u"喜", 1, u"an"), rule_candidate(u"戏", 1, u"n"),
                    rule_candidate(u"吸", 1, u"an")});
  // xian could also be split into xi and an, so the count is pinned first; with two syllables the
  // expected list would mean nothing.
  ASSERT_EQ(f.e().last_lookup.m_last_lookup_syllable_count, 1);
  filter_single_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  // 仙女 is not listed for the key; 喜 begins a listed word; 戏 leaves no
  // zero-initial syllable; 吸 neither reads xi nor begins a listed word.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"先", u"西安", u"西", u"喜"}));
}

TEST(DisplaySingleSyllable, WithoutADictionaryAListedSingleDropsEveryPartialAndWord) {
  TkxDisplayFixture f(false);
  f.query(u"xian", {rule_candidate(u"先", 1), rule_candidate(u"西安", 1), rule_candidate(u"西", 1, u"an")});
  // Taken away after the query, so the rows and the syllable count are already in place when the
  // filter runs.
  f.e().dictionary.m_dictionary.reset();
  filter_single_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"先"}));
}

TEST(DisplaySingleSyllable, WithoutASingleCharacterCompleteRowsAreNeverRemoved) {
  TkxDisplayFixture f(false);
  f.query(u"xian", {rule_candidate(u"西安", 1), rule_candidate(u"仙女", 1)});
  filter_single_syllable_candidates(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"西安", u"仙女"}));
}

TEST(DisplaySingleSyllable, TheFuzzyExactRankingPutsBackWhatItDropped) {
  TkxDisplayFixture f(false);
  f.e().settings.m_config.fuzzy_pinyin_enabled = true;
  f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
  f.p().m_exact[u"shi"] = {weighted_rule(u"是", 900)};
  f.base(u"shi", {u"是"});
  // 十 comes twice with different paths, which shows which copy survives.
  f.query(u"shi",
          {rule_candidate(u"十", 5), weighted_rule(u"是", 900), rule_candidate(u"十", 5), rule_candidate(u"事", 4)},
          {u"p十", u"p是", u"q十", u"p事"});
  // Three does not fit the key shi, so the check below can tell a restored count from one the
  // stage worked out itself.
  f.frame.syllable_count = 3;  // restored after the ranking
  apply_single_syllable_exact_ranking(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_TRUE(f.frame.short_exact);
  EXPECT_EQ(f.frame.syllable_count, 3);
  // 是, the one exact entry, leads; 十 and 事 return behind it in their old order, 十 once and with
  // the path of its first copy.
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"是", u"十", u"事"}));
  EXPECT_EQ(f.paths(), (TkxStringArray{u"p是", u"p十", u"p事"}));
}

}  // namespace
}  // namespace kx
