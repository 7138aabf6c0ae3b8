/*
 * Checks the rules that tie a syllable to one expected character, and the readers that score
 * characters, pairs and words under them. The rule tests run on a ten-syllable query and load no
 * dictionary entries; the reader tests put exact entries into the provider first and then call a
 * reader by syllable position or by key. Several expected scores are written as sums, so that a
 * failure can be traced to the bonus or penalty that moved.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_state.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/solvers/kx_solvers_sub_query_words.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// A ten-syllable query: shi de ta qing bei zai le liao zhe yu.
const std::u16string kQuery = u"shidetaqingbeizaileliaozheyu";

// Members are built in the order they are declared: ctx is what f.lookup hands back, and sq is
// made from ctx, list and placed, so f has to stay first and sq last.
struct WordSolverFixture {
  explicit WordSolverFixture(bool traditional = false, const std::u16string& key = kQuery)
      : f(false, traditional), ctx(f.lookup.set_up(key)), sq(ctx, list, placed) {}
  TkxChainFixture f;
  TkxCandidateBuildContext& ctx;
  TkxCandidateList list;
  bool placed = false;
  TkxSubquerySolverContext sq;
};

TEST(SubqueryFunctionWords, CharactersAndLocks) {
  WordSolverFixture s;
  ASSERT_EQ(s.sq.n, 10);
  struct Row {
    const char* note;
    std::int32_t start;
    std::int32_t len;
    std::u16string text;
    bool agrees;
  };
  // Positions count syllables from 0: shi 0, de 1, ta 2, qing 3, bei 4, zai 5, le 6, liao 7, zhe
  // 8, yu 9. The last row starts at yu and asks for two syllables, one more than remain.
  const std::vector<Row> rows = {
      {"shi de written with their characters", 0, 2, u"是的", true},
      {"shi written otherwise", 0, 2, u"事的", false},
      {"de written otherwise", 0, 2, u"是得", false},
      {"a text of another length where the span has function words", 0, 2, u"是的人", false},
      {"ta, qing and bei lock nothing", 2, 3, u"他请被", true},
      {"nor does another length over them", 2, 3, u"他们", true},
      {"le and liao both lock to the same character", 6, 2, u"了了", true},
      {"a span past the query's end", 9, 2, u"于是", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(span_agrees_with_function_words(s.sq, row.start, row.len, row.text), row.agrees) << row.note;
  EXPECT_FALSE(span_has_function_word(s.sq, 2, 3));
  // Syllables 2 to 4 are ta, qing and bei; the fourth one added here is zai, which is enough to
  // turn the answer.
  EXPECT_TRUE(span_has_function_word(s.sq, 2, 4));

  const TkxEngineState& e = s.f.e();
  EXPECT_EQ(subquery_function_char(e.settings.m_config, u"zhe"), u"这");
  EXPECT_EQ(subquery_function_char(e.settings.m_config, u"ta"), u"");
  EXPECT_EQ(subquery_function_char(e.settings.m_config, u"bei"), u"");
  WordSolverFixture t(true);
  EXPECT_EQ(subquery_function_char(t.f.e().settings.m_config, u"zhe"), u"這");
  EXPECT_EQ(subquery_function_char(t.f.e().settings.m_config, u"yu"), u"於");
}

TEST(SubqueryFunctionWords, EverySyllableAnswersAsInAFreshSolverInAnyOrder) {
  // The solver reads its syllables' characters once: asked from the last
  // syllable back and again, each must answer what a fresh solver answers,
  // in the script the solver was made with.
  for (const bool traditional : {false, true}) {
    std::vector<bool> fresh;
    for (std::int32_t i = 0; i < 10; ++i) {
      // A new solver per syllable, so that no earlier question can have filled anything the answer
      // is read from.
      WordSolverFixture alone(traditional);
      fresh.push_back(span_has_function_word(alone.sq, i, 1));
    }
    EXPECT_EQ(fresh, (std::vector<bool>{true, true, false, false, false, true, true, true, true, true}));
    WordSolverFixture s(traditional);
    for (std::int32_t round = 0; round < 2; ++round)
      for (std::int32_t i = 9; i >= 0; --i) EXPECT_EQ(span_has_function_word(s.sq, i, 1), fresh[i]) << i;
    EXPECT_EQ(span_agrees_with_function_words(s.sq, 8, 2, traditional ? u"這於" : u"这于"), true);
    // The other script's characters must fail: a text is held to the configured variant, not to
    // either form.
    EXPECT_EQ(span_agrees_with_function_words(s.sq, 8, 2, traditional ? u"这于" : u"這於"), false);
  }
}

TEST(SubqueryFunctionWords, Penalties) {
  WordSolverFixture s;
  const TkxEngineState& e = s.f.e();
  EXPECT_EQ(subquery_function_char_penalty(e.settings.m_config, u"zai", u"在"), 1600);
  EXPECT_EQ(subquery_function_char_penalty(e.settings.m_config, u"zai", u"再"), 0);
  // 了 goes free under both le and liao, although it is the character those syllables lock to.
  EXPECT_EQ(subquery_function_char_penalty(e.settings.m_config, u"le", u"了"), 0);
  EXPECT_EQ(subquery_function_char_penalty(e.settings.m_config, u"liao", u"了"), 0);
  EXPECT_EQ(subquery_function_char_penalty(e.settings.m_config, u"wo", u"我"), 0);
  // Twice the 1600 of the single character. The two cases below cost nothing: 先再 does not end in
  // 在, and a lone 在 is the whole text rather than its tail.
  EXPECT_EQ(trailing_function_word_penalty(s.sq, u"xianzai", u"现在"), 3200);
  EXPECT_EQ(trailing_function_word_penalty(s.sq, u"xianzai", u"先再"), 0);
  EXPECT_EQ(trailing_function_word_penalty(s.sq, u"zai", u"在"), 0);
}

TEST(SubqueryReaders, SingleCharacters) {
  WordSolverFixture s;
  s.f.provider().m_exact = {
      {u"de", {entry(u"得", 900), entry(u"的", 1000)}},
      {u"zai", {entry(u"再", 1000), entry(u"在", 1000)}},
      {u"ta", {entry(u"他", 800), entry(u"她", 700), entry(u"它", 600), entry(u"塔", 500), entry(u"踏", 5000)}},
  };
  struct Row {
    const char* note;
    std::int32_t at;
    std::u16string text;
    std::int32_t score;
  };
  // At de, 的 ends at 1200 and passes 得 with 900. At ta, 踏 would win with 5000 but stands fifth in
  // its list.
  const std::vector<Row> rows = {
      {"的 loses 1600 and gains 1800 at de", 1, u"的", 1000 - 1600 + 1800},
      {"在 gains 200 at zai", 5, u"在", 1200},
      {"only the first four entries count", 2, u"他", 800},
      {"a function syllable without exact entries gives its character", 0, u"是", 1500},
  };
  for (const Row& row : rows) {
    std::u16string text;
    std::int32_t score = 0;
    ASSERT_TRUE(best_single_char_at(s.sq, row.at, text, score)) << row.note;
    EXPECT_EQ(text, row.text) << row.note;
    EXPECT_EQ(score, row.score) << row.note;
  }
  std::u16string text;
  std::int32_t score = 0;
  EXPECT_FALSE(best_single_char_at(s.sq, 3, text, score)) << "qing has neither entries nor a character";
  // Asked by key, 在 gets the 1600 penalty without the 1800 gain seen in the reader by position:
  // 1000 - 1600 = -600, so 再 wins with 1000.
  ASSERT_TRUE(best_single_char_for_key(s.sq, u"zai", text, score));
  EXPECT_EQ(text, u"再");
  EXPECT_EQ(score, 1000);
  TkxRankedTexts chars;
  ASSERT_TRUE(collect_single_chars_for_key(s.sq, u"zai", chars));
  EXPECT_EQ(chars.texts, (TkxStringArray{u"再", u"在"}));
  EXPECT_EQ(chars.scores, (TkxIntArray{1000, -600}));
}

TEST(SubqueryReaders, PairsNeedSupportForAFunctionCharacterTail) {
  // wo men: 们 is no function character; wo de: 的 is, and needs support.
  for (const bool supported : {false, true}) {
    WordSolverFixture s(false, u"wodewomenwodewomenwode");
    s.f.provider().m_exact = {
        {u"wo", {entry(u"我", 1000)}}, {u"de", {entry(u"的", 1000)}}, {u"men", {entry(u"们", 800)}}};
    // With this entry the pair 我的 survives at 376; without it the reader gives no pair, even
    // though both characters have entries.
    if (supported) s.f.provider().m_context_bonus[u"我|的"] = 10;
    TkxRankedTexts pairs;
    collect_single_char_pairs(s.sq, 0, u"wode", pairs);
    if (supported) {
      EXPECT_EQ(pairs.texts, (TkxStringArray{u"我的"}));
      EXPECT_EQ(pairs.scores, (TkxIntArray{1000 + 1000 - 1600 + 40 - 64}));
    } else {
      EXPECT_TRUE(pairs.empty());
    }
    std::u16string text;
    std::int32_t score = 0;
    ASSERT_TRUE(best_single_char_pair(s.sq, 2, u"women", text, score));
    EXPECT_EQ(text, u"我们");
    EXPECT_EQ(score, 1000 + 800 - 64 - 192);
  }
}

TEST(SubqueryReaders, TwoCharacterWords) {
  WordSolverFixture s(false, u"wodewomenwodewomenwode");
  // The best word is listed last, which shows that the score decides and not the place in the
  // list.
  s.f.provider().m_exact = {{u"women", {entry(u"我们", 0), entry(u"我门", 20), entry(u"沃们", 30)}}};
  std::u16string word;
  std::int32_t score = 0;
  ASSERT_TRUE(best_two_char_word_at(s.sq, 2, word, score));
  EXPECT_EQ(word, u"沃们");
  EXPECT_EQ(score, 30);
  // Syllables 0 and 1 spell wode, for which no word is loaded.
  EXPECT_FALSE(best_two_char_word_at(s.sq, 0, word, score));
  EXPECT_FALSE(best_two_char_word_at(s.sq, 9, word, score)) << "no second syllable";
}

}  // namespace
}  // namespace kx
