/*
 * Runs the respelling stages on small hand-made lists and reads back the texts, scores and paths.
 * Row count and score tell an inserted copy from a row that was merely moved: an insertion adds a
 * row and carries the raise, while a move changes neither. Entries placed in the exact table
 * decide whether a verb blocks its rule.
 */
#include "engine/ranking/kx_ranking_respelling.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayRespelling, EachRuleRespellsOneCharacterAndPutsTheCopyOnTop) {
  struct Case {
    const char* note;
    // The four respelling stages share this signature, so one loop can drive them.
    void (*stage)(const TkxRankingServices&, TkxPageFrame&);
    std::u16string key;
    std::u16string text;
    std::u16string respelled;  // empty: left alone
    // Expected gain over the base score of 1000; not read for cases that are left alone.
    std::int32_t raise;
  };
  // kuaidepaole has four syllables and misses the minimum of five, although 快 and 跑 are both
  // listed characters. In 我想的跑起来 the character before de, 想, is not a listed lead.
  const Case cases[] = {
      {"的 between an adverb and a verb", respell_de_as_adverbial_di, u"kuaisudepaoqilai", u"快速的跑起来",
       u"快速地跑起来", 42000},
      {"地 before an attributive noun", respell_de_as_attributive_de, u"youxiaodefenxiba", u"有效地分析吧",
       u"有效的分析吧", 36000},
      {"于 after 通过", respell_yu_variant, u"tongguoyu", u"通过于", u"通过与", 32000},
      {"上位 before a verb", respell_shang_wei_variant, u"shangweiwanchengde", u"上位完成的", u"尚未完成的", 32000},
      {"four syllables never get a de respelling", respell_de_as_adverbial_di, u"kuaidepaole", u"快的跑了", u"", 0},
      {"的 after a character that is no adverb", respell_de_as_adverbial_di, u"woxiangdepaoqilai", u"我想的跑起来", u"",
       0},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The second row has a comment, so the scan passes over it; it is there for the row count.
    f.query(c.key, {rule_candidate(c.text, 1000), rule_candidate(u"其它", 5, u"x")});
    c.stage(TkxPassReach(f.e()).ranking_services(), f.frame);
    if (c.respelled.empty()) {
      EXPECT_EQ(f.texts().front(), c.text) << c.note;
      EXPECT_EQ(f.texts().size(), 2u) << c.note;
      continue;
    }
    ASSERT_EQ(f.texts().front(), c.respelled) << c.note;
    const TkxCandidate& top = f.e().candidates.m_candidates.front();
    // The path bonus must not leak into the score: just the raise is added.
    EXPECT_EQ(top.score, 1000 + c.raise) << c.note;
    EXPECT_FALSE(top.has_dict_weight) << c.note;
    // The inserted copy brings a path of its own, so paths stay in step with rows.
    EXPECT_EQ(f.paths().front(), c.respelled) << c.note;
    EXPECT_EQ(f.texts().size(), 3u) << c.note;
  }
}

TEST(DisplayRespelling, AVerbThatStartsAnExactWordKeepsItsDeUnlessItIsAnOverride) {
  struct Case {
    const char* note;
    std::u16string key, text, word_key, word;
    bool respelled;
  };
  // In 快速的跑起来 de is at 2, and the exact word found from 3 on protects it. 继续走 is exact too, but 继
  // lifts that protection.
  const Case cases[] = {
      {"跑起来 is an exact word", u"kuaisudepaoqilai", u"快速的跑起来", u"paoqilai", u"跑起来", false},
      {"继续走 starts with an override", u"manmandejixuzou", u"慢慢的继续走", u"jixuzou", u"继续走", true},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[c.word_key] = {weighted_rule(c.word, 500)};
    f.query(c.key, {rule_candidate(c.text, 1000)});
    respell_de_as_adverbial_di(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front() != c.text, c.respelled) << c.note;
  }
}

TEST(DisplayRespelling, AListedRespellingMovesUpAndTheBestRowGivesTheTemplate) {
  TkxDisplayFixture f(false);
  // Row 1 passes the test as well, but it has the lower score and loses 256 for its place, so row
  // 0 decides the text. That text is already in row 2, which moves up with its score of 10.
  f.query(u"kuaisudepaoqilai", {rule_candidate(u"快速的跑起来", 1000), rule_candidate(u"块速的跑起来", 900),
                                rule_candidate(u"快速地跑起来", 10)});
  respell_de_as_adverbial_di(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"快速地跑起来", u"快速的跑起来", u"块速的跑起来"}));
  EXPECT_EQ(f.e().candidates.m_candidates.front().score, 10) << "moved, not inserted";

  // Two rows give two respellings: a path (80000) outweighs the score.
  TkxDisplayFixture g(false);
  // Row 1 is worth 900 + 80000 - 256 = 80644 against 1000 for row 0, so its own last character 莱
  // shows up in the result.
  g.query(u"kuaisudepaoqilai", {rule_candidate(u"快速的跑起来", 1000), rule_candidate(u"快速的跑起莱", 900)},
          {u"", u"快速的跑起莱"});
  respell_de_as_adverbial_di(TkxPassReach(g.e()).ranking_services(), g.frame);
  EXPECT_EQ(g.texts().front(), u"快速地跑起莱");
}

TEST(DisplayRespelling, TraditionalTextRespellsItsOwnForms) {
  TkxDisplayFixture f(false);
  // Set before the stage runs, since both the test and the replacement ask for the variant.
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  f.query(u"tongguoyu", {rule_candidate(u"通過於", 1000), rule_candidate(u"通过于", 900)});
  respell_yu_variant(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"通過與");
  // The traditional rule looks for 於 after 通過, so the simplified row does not match and nothing is
  // inserted.
  f.query(u"tongguoyu", {rule_candidate(u"通过于", 900)});
  respell_yu_variant(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"通过于"}));
}

TEST(DisplayRespelling, XiangIsPreferredBeforeYiyangOnlyForItsOneDifference) {
  struct Case {
    const char* note;
    std::u16string alternative;
    bool moved;
  };
  // 号像一样 differs from the top in both of its first two characters, so it stays put although it has
  // 像.
  const Case cases[] = {
      {"one difference at xiang", u"好像一样", true},
      {"two differences", u"号像一样", false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // The alternative scores 10 against 1000 to show that a low score does not hold the move back.
    f.query(u"haoxiangyiyang", {rule_candidate(u"好想一样", 1000), rule_candidate(c.alternative, 10)});
    prefer_xiang_before_yiyang(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.moved ? c.alternative : u"好想一样") << c.note;
  }
}

}  // namespace
}  // namespace kx
