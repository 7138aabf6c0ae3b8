/*
 * Checks the span readings and the strict chunk scoring against a small fake dictionary, filled
 * per test through m_exact. Each test that needs a solver run builds its own SolverFixture, so
 * caches, work count and budget start fresh. Some tests overwrite a cache entry with a text the
 * dictionary does not hold; getting that text back proves that the answer was not computed again.
 */
#include <gtest/gtest.h>

#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/solvers/kx_solvers_sub_query_spans.h"
#include "engine/solvers/kx_solvers_sub_query_strict.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxChainFixture;

// wo men xi huan chi ping guo he xiang jiao
const std::u16string kTenSpans = u"womenxihuanchipingguohexiangjiao";

// Member order matters: ctx refers into f, and sq keeps references to ctx, list and placed, so
// these must be constructed before it. A copy would still refer to the members of the original.
struct SolverFixture {
  explicit SolverFixture(const std::u16string& key = kTenSpans) : ctx(f.lookup.set_up(key)), sq(ctx, list, placed) {}
  TkxChainFixture f;
  TkxCandidateBuildContext& ctx;
  TkxCandidateList list;
  bool placed = false;
  TkxSubquerySolverContext sq;
};

TEST(SubquerySpans, ExactWordsOfALongKeyKeepAClearLeaderAlone) {
  // With the 3072 added to each word, the leader scores 12072. The second word gets 11472 or
  // 11672, a gap of 600 or 400 on either side of the 512 limit.
  for (const std::int32_t second : {8400, 8600}) {
    SolverFixture s;
    s.f.provider().m_exact = {{u"xihuanchi", {entry(u"喜欢吃", 9000), entry(u"洗换池", second)}}};
    TkxRankedTexts words;
    ASSERT_TRUE(collect_exact_span_words(s.sq, 2, u"xihuanchi", 3, words));
    if (second == 8400) {
      EXPECT_EQ(words.texts, (TkxStringArray{u"喜欢吃"}));
    } else {
      EXPECT_EQ(words.texts, (TkxStringArray{u"喜欢吃", u"洗换池"}));
    }
    EXPECT_EQ(words.scores.front(), 9000 + 3072);
  }
}

TEST(SubquerySpans, ShortKeyReadingsAreCachedAndBudgeted) {
  SolverFixture s;
  s.f.provider().m_exact = {
      {u"xihuan", {entry(u"喜欢", 2000)}}, {u"xi", {entry(u"喜", 900)}}, {u"huan", {entry(u"欢", 900)}}};
  std::u16string text;
  std::int32_t score = 0;
  ASSERT_TRUE(solve_short_subquery_key(s.sq, u"xihuan", 2, text, score));
  EXPECT_EQ(text, u"喜欢");
  EXPECT_EQ(s.sq.short_key_status[u"xihuan"], 1);
  // The planted text differs from the dictionary's, so the next call can return it only by reading
  // the cache.
  s.sq.short_key_text[u"xihuan"] = u"稀缓";
  const std::int64_t work = s.sq.work;
  ASSERT_TRUE(solve_short_subquery_key(s.sq, u"xihuan", 2, text, score));
  EXPECT_EQ(text, u"稀缓") << "the second answer comes from the run's cache";
  EXPECT_EQ(s.sq.work, work + 1) << "and still counts one unit of work";
  // Setting the flag by hand shows that a spent budget refuses even a key that is cached.
  s.sq.exhausted = true;
  EXPECT_FALSE(solve_short_subquery_key(s.sq, u"xihuan", 2, text, score));
  // The query runs wo, men, xi, huan, so xihuan starts at index 2. The reversed order occurs
  // nowhere and gives -1; neither lookup depends on the budget.
  EXPECT_EQ(locate_key_in_query(s.sq, u"xihuan", 2), 2);
  EXPECT_EQ(locate_key_in_query(s.sq, u"huanxi", 2), -1);
}

TEST(SubquerySpans, SpanOptionsAreCachedBySyllables) {
  SolverFixture s(u"wodewomenwodewomenwode");
  s.f.provider().m_exact = {
      {u"wo", {entry(u"我", 1000)}}, {u"men", {entry(u"们", 800)}}, {u"women", {entry(u"我们", 2000)}}};
  TSubquerySolverBeamOptionArray options;
  ASSERT_TRUE(collect_subquery_span_options(s.sq, 2, 2, options));
  EXPECT_EQ(options.front().text, u"我们");
  // The syllables wo men occur at 2 and again at 6. Changing the entry made at 2 and then asking
  // at 6 shows that both positions share it.
  s.sq.span_option_cache[u"women"].front().text = u"沃门";
  ASSERT_TRUE(collect_subquery_span_options(s.sq, 6, 2, options));
  EXPECT_EQ(options.front().text, u"沃门");
  std::u16string text;
  std::int32_t score = 0;
  // Six syllables are one more than a span may have.
  EXPECT_FALSE(solve_subquery_span(s.sq, 0, 6, text, score));
}

TEST(SubqueryStrict, ChunkLengthBonus) {
  struct Row {
    std::int32_t len;
    bool anchor;
    std::int32_t units;
    std::int32_t score;
    std::int32_t bonus;
  };
  // The two rows at 17999 and 18000 pin the step in the bonus of a two-syllable chunk without an
  // anchor, from -1600 to 0.
  const std::vector<Row> rows = {
      {1, true, 1, 0, -5600}, {2, false, 0, 17999, -1600}, {2, false, 0, 18000, 0}, {2, true, 1, 0, 2200},
      {3, false, 2, 0, 5000}, {4, false, 0, 28000, 9000},  {5, false, 0, 0, 11200}, {6, false, 0, 0, 13600},
  };
  for (const Row& r : rows)
    EXPECT_EQ(strict_chunk_length_bonus(r.len, r.anchor, r.units, r.score), r.bonus) << r.len << " " << r.score;
}

TEST(SubqueryStrict, OneSyllableChunksAreFunctionCharacters) {
  SolverFixture s(u"wodewomenwodewomenwode");
  // The dictionary offers a different character for de on purpose: the chunk must take the
  // function character as its text and yet keep the score of 5000.
  s.f.provider().m_exact = {{u"de", {entry(u"得", 5000)}}};
  TkxStrictChunk chunk;
  ASSERT_TRUE(evaluate_strict_exact_chunk(s.sq, 1, 1, chunk));
  EXPECT_EQ(chunk.text, u"的");
  EXPECT_EQ(chunk.score, 5000) << "the better score of the syllable stays";
  EXPECT_TRUE(chunk.strong && chunk.single && chunk.has_anchor);
  EXPECT_FALSE(evaluate_strict_exact_chunk(s.sq, 3, 1, chunk)) << "men has no function character";
}

}  // namespace
}  // namespace kx
