/*
 * Checks the function-character repair against a stub dictionary filled per test. One test calls
 * the final list edit directly; the others run the whole stage and look at the resulting rows. The
 * weights sit on both sides of the thresholds, so changing a constant of the stage shows up here.
 */
#include "engine/ranking/kx_ranking_function_char_repair.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TEST(DisplayFunctionChars, ARepairedTopWeighsTheTopsScoreOrItsValuePlus52000) {
  struct Case {
    std::int32_t top_score;
    std::int32_t weight;
  };
  // With value 1700 the repaired row weighs at least 1700 + 52000 = 53700. That beats a top score
  // of 40000 but not one of 60000, which is kept.
  const Case cases[] = {{40000, 53700}, {60000, 60000}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.query(u"tamenhewomen", {rule_candidate(u"他们喝我们", c.top_score), rule_candidate(u"它们", 10, u"hewomen")});
    apply_top_span_repair(TkxPassReach(f.e()).ranking_services(), f.frame, u"他们和我们", 1700);
    ASSERT_EQ(f.texts().front(), u"他们和我们") << c.top_score;
    const TkxCandidate& top = f.e().candidates.m_candidates.front();
    EXPECT_EQ(top.score, c.weight);
    EXPECT_EQ(top.dict_weight, c.weight);
    EXPECT_TRUE(top.has_dict_weight);
    EXPECT_EQ(top.source, cs_rule);
    // The two queried rows plus the inserted one: the old top stays in the list.
    EXPECT_EQ(f.e().candidates.m_candidates.size(), 3u);
  }
  // A text already listed moves up; nothing is inserted.
  TkxDisplayFixture f(false);
  f.query(u"tamenhewomen", {rule_candidate(u"他们喝我们", 900), rule_candidate(u"他们和我们", 10)});
  apply_top_span_repair(TkxPassReach(f.e()).ranking_services(), f.frame, u"他们和我们", 1700);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"他们和我们", u"他们喝我们"}));
}

// ta men he wo men: 喝 between the exact words 他们 and 我们.
struct TkxBetweenWords : TkxDisplayFixture {
  TkxBetweenWords() : TkxDisplayFixture(false) {
    p().m_exact[u"tamen"] = {weighted_rule(u"他们", 900)};
    p().m_exact[u"women"] = {weighted_rule(u"我们", 900)};
    // 喝 outweighs 和 by 100 and comes first, yet could rate no more than 900 + 320 = 1220 against
    // 1348 for 和, which has the bonus for standing between two words.
    p().m_exact[u"he"] = {weighted_rule(u"喝", 900), weighted_rule(u"和", 800)};
    readings({{u"he", u"和"}, {u"he", u"喝"}});
  }
};

// No two-character span with 喝 has an exact entry, so the pair pass finds nothing and the
// single-character pass makes the change.
TEST(DisplayFunctionChars, AFunctionCharacterBetweenTwoExactWordsReplacesAContentCharacter) {
  TkxBetweenWords f;
  f.query(u"tamenhewomen", {rule_candidate(u"他们喝我们", 1000)});
  repair_weak_spans_with_function_chars(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"他们和我们", u"他们喝我们"}));
  // 和 rates 800 + 9 * 32 + 260 between two words.
  EXPECT_EQ(f.e().candidates.m_candidates.front().score, 800 + 9 * 32 + 260 + 52000);
}

TEST(DisplayFunctionChars, NoRepairInsideAHeavyWordOrForAShortQuery) {
  struct Case {
    const char* note;
    std::int32_t word_weight;
    bool repaired;
  };
  const Case cases[] = {{"weight 700 holds the character", 700, false}, {"weight 699 does not", 699, true}};
  for (const Case& c : cases) {
    TkxBetweenWords f;
    // 们喝我 covers syllables 1 to 3 and so holds 喝 at syllable 2. From weight 700 on, that position
    // is skipped.
    f.p().m_exact[u"menhewo"] = {weighted_rule(u"们喝我", c.word_weight)};
    f.query(u"tamenhewomen", {rule_candidate(u"他们喝我们", 1000)});
    repair_weak_spans_with_function_chars(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.repaired ? u"他们和我们" : u"他们喝我们") << c.note;
  }
  TkxBetweenWords f;
  // Four syllables stop at the length gate before any span is looked at.
  f.query(u"menhewomen", {rule_candidate(u"们喝我们", 1000)});
  repair_weak_spans_with_function_chars(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"们喝我们"})) << "four syllables";
}

TEST(DisplayFunctionChars, AWeakPairBesideAWordBecomesTwoFunctionCharacters) {
  struct Case {
    const char* note;
    std::int32_t pair_weight;
    std::int32_t second_weight;
    bool repaired;
  };
  // The first case passes exactly at the limit, with 780 for each character. In the second, 459 +
  // 320 = 779 fails for 的 alone. In the third, both characters rate high enough and the pair's own
  // weight is what blocks the repair.
  const Case cases[] = {
      {"both rate 780 or more", 500, 460, true},
      {"the second rates 779", 500, 459, false},
      {"a pair weighing 1100", 1100, 900, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    // wo men zai de kan shu: the pair 再得 (zai de) before 看书 (kan shu).
    f.p().m_exact[u"kanshu"] = {weighted_rule(u"看书", 900)};
    f.p().m_exact[u"zaide"] = {weighted_rule(u"再得", c.pair_weight)};
    // 9 * 32 + 32 ranks the first entry: 460 + 320 = 780.
    f.p().m_exact[u"zai"] = {weighted_rule(u"在", 460)};
    f.p().m_exact[u"de"] = {weighted_rule(u"的", c.second_weight)};
    f.readings({{u"zai", u"在"}, {u"de", u"的"}});
    f.query(u"womenzaidekanshu", {rule_candidate(u"我们再得看书", 1000)});
    repair_weak_spans_with_function_chars(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.repaired ? u"我们在的看书" : u"我们再得看书") << c.note;
  }
}

}  // namespace
}  // namespace kx
