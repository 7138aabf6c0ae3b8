#include "engine/chain/kx_chain_dictionary_recursive.h"

#include <gtest/gtest.h>

#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/testing/kx_path_texts.h"

namespace kx::dictionary_chain {
namespace {

using testing::entry;
using testing::TkxChainFixture;
using testing::TkxChainSolution;
using testing::solve_dictionary_chain;

using testing::S;

// Sets f up for key and solves it from its first syllable with a fresh memo.
TkxChainSolution solve(TkxChainFixture& f, const std::u16string& key) {
  return solve_dictionary_chain(f, key,
                                [](TkxDictionaryChainRun& run, std::u16string& text, std::u16string& path,
                                   std::int32_t& score, std::int32_t& phrases) {
                                  reset_recursive_memo(run);
                                  return solve_chain_recursive(run, 0, text, path, score, phrases);
                                });
}

TEST(DictionaryChainRecursive, FunctionSinglesAroundWords) {
  const struct {
    const char* note;
    std::u16string key;
    bool ok;
    std::u16string text;
    std::u16string path;
    std::int32_t score;
    std::int32_t phrases;
  } rows[] = {
      {"a pronoun before a word gains 6400", u"woxihuan", true, u"我喜欢", u"我" + S + u"喜欢", 900 + 1800 + 180 + 6400,
       1},
      {"shi at position 0 gains nothing", u"shixihuan", true, u"是喜欢", u"是" + S + u"喜欢", 900 + 1800 + 180, 1},
      {"shi after a word gains 3200", u"xihuanshixihuan", true, u"喜欢是喜欢", u"喜欢" + S + u"是" + S + u"喜欢",
       2 * (900 + 1800) + 180 + 3200, 2},
      {"a syllable no word covers fails the chain", u"xihuanfan", false, u"", u"", 0, 0},
  };
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900)};
    const TkxChainSolution r = solve(f, row.key);
    EXPECT_EQ(r.solved, row.ok) << row.note;
    EXPECT_EQ(r.text, row.text) << row.note;
    EXPECT_EQ(r.path, row.path) << row.note;
    EXPECT_EQ(r.score, row.score) << row.note;
    EXPECT_EQ(r.phrases, row.phrases) << row.note;
  }
}

TEST(DictionaryChainRecursive, WeakLeadingWordYieldsToTheFunctionSingle) {
  // wo de le: 握得 + 了 would outscore 我 + 的 + 了, but a first word below 700
  // gives way when the first syllable has a function character.
  const struct {
    std::int32_t weight;
    std::u16string text;
  } rows[] = {{699, u"我的了"}, {700, u"握得了"}};
  for (const auto& row : rows) {
    TkxChainFixture f;
    f.provider().m_lookup[u"wode"] = {entry(u"握得", row.weight)};
    const TkxChainSolution r = solve(f, u"wodele");
    ASSERT_TRUE(r.solved);
    EXPECT_EQ(r.text, row.text) << row.weight;
  }
}

TEST(DictionaryChainRecursive, ComposedThreeCharacterWordIsNoOption) {
  TkxChainFixture f;
  f.provider().m_lookup[u"woxi"] = {entry(u"握喜", 20000)};
  f.provider().m_lookup[u"huan"] = {entry(u"欢", 900)};
  f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900)};
  f.provider().m_lookup[u"woxihuan"] = {entry(u"握喜欢", 20000)};
  const TkxChainSolution r = solve(f, u"woxihuan");
  ASSERT_TRUE(r.solved);
  EXPECT_EQ(r.text, u"我喜欢");
}

TEST(DictionaryChainRecursive, AmbiguousWordNeedsAPhraseAfterItInShortKeys) {
  TkxChainFixture f;
  // 喜欢 (900) and 西环 (880) make the first word ambiguous; 了 after it is
  // no phrase, so in a three-syllable key the chain fails.
  f.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900), entry(u"西环", 880)};
  EXPECT_FALSE(solve(f, u"xihuanle").solved);
  TkxChainFixture g;
  g.provider().m_lookup[u"xihuan"] = {entry(u"喜欢", 900), entry(u"西环", 880)};
  // Ending the key after a start elsewhere, it stands.
  const TkxChainSolution r = solve(g, u"wodexihuan");
  ASSERT_TRUE(r.solved);
  EXPECT_EQ(r.text, u"我的喜欢");
}

TEST(DictionaryChainRecursive, ChiWanLe) {
  TkxChainFixture f;
  f.provider().m_exact[u"chi"] = {entry(u"吃", 600)};
  f.provider().m_lookup[u"chiwan"] = {entry(u"迟晚", 500)};
  const TkxChainSolution r = solve(f, u"chiwanle");
  ASSERT_TRUE(r.solved);
  EXPECT_EQ(r.text, u"吃完了");
  EXPECT_EQ(r.path, u"吃" + S + u"完" + S + u"了");
  EXPECT_EQ(r.phrases, 1);
  EXPECT_EQ(r.score, 600 + 3600 + 1800 + 180);
}

}  // namespace
}  // namespace kx::dictionary_chain
